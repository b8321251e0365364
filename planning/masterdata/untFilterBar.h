#pragma once
// The filter bar of the views that narrow their list by one value: the field
// it compares (a choice), the value (typed, or picked from a list) and the OK
// and cancel buttons that show while a changed filter waits to be applied.
#include "clsPickEdit.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

struct TFilterBar {
    QFrame* Frame = nullptr;
    QHBoxLayout* Layout = nullptr;
    QLabel* Label = nullptr;
    QComboBox* Kind = nullptr;
    QLabel* Contain = nullptr;
    TPickEdit* Text = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

namespace FilterBar {

// The bar in AOwner: ALabel (the buddy of the choice of AKinds), AContain
// before the value, the value's edit with a button that opens the view's own
// pick list, then OK (bold) and cancel, both hidden. A view adds its own
// widgets to Layout after them.
TFilterBar Create(QWidget* AOwner, const QString& ALabel, const QStringList& AKinds, const QString& AContain);
// Opens APick for the value typed into AText (trimmed); a failure of the
// list's statement is reported.
void OpenPick(TPickEditProperties& APick, TPickEdit* AText);

// The bar built into AView's own members of the same names (gbxOptions,
// lblFilter, cboFilterKind, lblContain, edtFilterText, btnOk, btnCancel);
// returns its layout.
template <class TView>
QHBoxLayout* CreateInto(TView& AView, const QString& ALabel, const QStringList& AKinds, const QString& AContain)
{
    const TFilterBar bar = Create(&AView, ALabel, AKinds, AContain);
    AView.gbxOptions = bar.Frame;
    AView.lblFilter = bar.Label;
    AView.cboFilterKind = bar.Kind;
    AView.lblContain = bar.Contain;
    AView.edtFilterText = bar.Text;
    AView.btnOk = bar.Ok;
    AView.btnCancel = bar.Cancel;
    return bar.Layout;
}

} // namespace FilterBar
