#include "untLoadFailure.h"

#include "Exceptions.h"
#include "UCommon.h"

namespace {

const QString DataLoadFailed = QStringLiteral("读取数据失败, 数据库连接可能不可用!\r\r原因: %s");

} // namespace

QString ExceptionText(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message;
    return QString::fromUtf8(e.what());
}

void ShowDataLoadFailed(const QString& AReason)
{
    ShowError(FormatMessage(DataLoadFailed, {AReason}));
}
