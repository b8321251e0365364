#include "untViewActions.h"

#include "clsInfoView.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"

namespace ViewActions {

QString ActionID(const TInfoObjectDef* AObjectDef, int ACommandIndex)
{
    const int index = ACommandIndex - Commands::FirstAction;
    if (!AObjectDef || index < 0 || index >= int(AObjectDef->Actions.size()))
        return QString();
    return AObjectDef->Actions[size_t(index)].ID;
}

QString EnabledActionID(TCustomInfoView* AView, int ACommandIndex)
{
    TCommandState state;
    AView->QueryCommandState(ACommandIndex, state);
    if (!(state & csEnabled))
        return QString();
    return ActionID(AView->ObjectDef, ACommandIndex);
}

bool IsAction(const QString& AID, const char* AName)
{
    return AID.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

void SwitchEditMode(TCustomInfoView* AView, bool ARebuildOnDiscard, const std::function<void(bool)>& ASetEditMode)
{
    if (AView->GetEditMode() && AView->Modified) {
        bool discarded = false;
        if (!AView->AskSaveEdits(&discarded))
            return;
        if (discarded)
            AView->RefreshData(ARebuildOnDiscard);
    }
    ASetEditMode(!AView->GetEditMode());
}

} // namespace ViewActions
