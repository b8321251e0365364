#include "untFilterBar.h"

#include "UDBComm.h"
#include "clsPickEdit.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace FilterBar {

TFilterBar Create(QWidget* AOwner, const QString& ALabel, const QStringList& AKinds, const QString& AContain)
{
    TFilterBar bar;
    bar.Frame = new QFrame(AOwner);
    bar.Frame->setObjectName(QStringLiteral("gbxOptions"));
    bar.Layout = new QHBoxLayout(bar.Frame);
    bar.Layout->setContentsMargins(4, 3, 4, 3);
    bar.Label = new QLabel(ALabel, bar.Frame);
    bar.Kind = new QComboBox(bar.Frame);
    bar.Kind->setObjectName(QStringLiteral("cboFilterKind"));
    bar.Kind->addItems(AKinds);
    bar.Label->setBuddy(bar.Kind);
    bar.Contain = new QLabel(AContain, bar.Frame);
    // The view's own handler opens the picker: the edit has a button and no
    // handler of its own.
    bar.Text = new TPickEdit(kvui::ButtonEditProperties(), bar.Frame);
    bar.Text->setObjectName(QStringLiteral("edtFilterText"));
    bar.Ok = new QPushButton(QStringLiteral("确定"), bar.Frame);
    QFont bold = bar.Ok->font();
    bold.setBold(true);
    bar.Ok->setFont(bold);
    bar.Cancel = new QPushButton(QStringLiteral("取消"), bar.Frame);
    bar.Layout->addWidget(bar.Label);
    bar.Layout->addWidget(bar.Kind);
    bar.Layout->addWidget(bar.Contain);
    bar.Layout->addWidget(bar.Text, 1);
    bar.Layout->addWidget(bar.Ok);
    bar.Layout->addWidget(bar.Cancel);
    bar.Ok->setVisible(false);
    bar.Cancel->setVisible(false);
    return bar;
}

void OpenPick(TPickEditProperties& APick, TPickEdit* AText)
{
    APick.Text = AText->text().trimmed();
    try {
        APick.ShowPicker(true);
    } catch (const Exception& e) {
        ShowADOError(e, GlobalADOQuery);
    }
}

} // namespace FilterBar
