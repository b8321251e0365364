#pragma once
// Writing a file whole or not at all: every file the programs write (exports,
// printouts to a file, the user manual, settings of the demo tools) goes
// through here. The bytes go into a new file beside the target, are checked
// written to the disk (every write, the flush to the device, the close), and
// only then take the target's name, so a full disk or a failing device never
// leaves an empty or cut-off file behind, and never spoils the file that was
// there before.
#include <QByteArray>
#include <QString>

namespace kvos {

// Writes AData as the whole content of AFileName. A symbolic link is followed
// and its target replaced; an existing file keeps its permissions, a new one
// gets those the process's umask leaves. False when the file could not be
// written whole: then AError (when given) says why, and the target is as it was
// before the call.
bool WriteWholeFile(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr);

// The same, for content made piece by piece (an export of many rows): each
// piece goes to the new file beside the target as it comes, and commit gives
// it the target's name. A writer destroyed without a successful commit leaves
// no file behind and the target as it was. The first failure is kept: later
// writes do nothing and commit answers it.
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString& AFileName);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;
    bool write(const QByteArray& AData);
    bool commit(QString* AError = nullptr);
private:
    QString FTarget;
    QByteArray FTargetPath, FPart;
    int FFd = -1;
    int FCode = 0;
    bool FDone = false;
};

} // namespace kvos
