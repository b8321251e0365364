#include "untMRPOutputRecs.h"
#include "SqlText.h"
#include "untDecimalText.h"

#include "untMRPCalendar.h"
#include "untMRPSupplyPieces.h"
#include "untMRPUtils.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

using namespace untMRPUtils;

namespace {

const QChar KeySeparator(0xF8F5);
const QString Bar = QStringLiteral("|");

bool isEmptyValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

QString quoted(const QString& text)
{
    return QuoteSQL(text);
}

int compareTexts(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// ---- rows ------------------------------------------------------------------

bool TMRPOutputRow::IsEmpty(const QString& AColumn) const
{
    return isEmptyValue(Value(AColumn));
}

QString TMRPOutputRow::Text(const QString& AColumn) const
{
    const QVariant v = Value(AColumn);
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return FloatToText(v.toDouble());
    return v.toString();
}

double TMRPOutputRow::Number(const QString& AColumn, double AEmpty) const
{
    const QVariant v = Value(AColumn);
    if (isEmptyValue(v))
        return AEmpty;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? QLocale::c().toDouble(v.toString().trimmed(), &ok) : v.toDouble(&ok);
    return ok ? d : AEmpty;
}

TOutputQty TMRPOutputRow::Qty(const QString& AColumn, int AScale) const
{
    return TOutputQty::FromValue(Value(AColumn), AScale);
}

int TMRPOutputRow::Whole(const QString& AColumn, int AEmpty) const
{
    return static_cast<int>(std::lround(Number(AColumn, AEmpty)));
}

QDate TMRPOutputRow::Date(const QString& AColumn) const
{
    const QVariant v = Value(AColumn);
    if (isEmptyValue(v))
        return QDate();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return v.toDateTime().date();
}

const TMRPOutputRow* TMRPOutputRow::Top() const
{
    const TMRPOutputRow* r = this;
    while (r->Parent)
        r = r->Parent;
    return r;
}

// ---- options ---------------------------------------------------------------

TMRPOutputOptions& TMRPOutputRun::GetOutputOptions(int ABillType)
{
    if (ABillType == obtProduction)
        return OptionsMO;
    if (ABillType == obtSubcontract || ABillType == obtSubcontractDirect)
        return OptionsOO;
    return OptionsPR;
}

const TMRPOutputOptions& TMRPOutputRun::GetOutputOptions(int ABillType) const
{
    return const_cast<TMRPOutputRun*>(this)->GetOutputOptions(ABillType);
}

// ---- merge keys --------------------------------------------------------------

QString TMRPOutputRun::MergeKey(const TMRPOutputRow& ARow) const
{
    const int billType = ARow.Whole(QStringLiteral("SupDestType"));
    QString key = QString::number(billType) + KeySeparator + ARow.Text(QStringLiteral("SupItmID")) + KeySeparator
        + ARow.Text(QStringLiteral("SupItmProps")) + KeySeparator + QString::number(ARow.Whole(QStringLiteral("SupGroupType")))
        + KeySeparator + ARow.Text(QStringLiteral("SupGroupNo")) + KeySeparator + ARow.Text(QStringLiteral("SupDeptID"));
    const int track = GetOutputOptions(billType).MergeTrack;
    const TMRPOutputRow* top = ARow.Top();
    // Rows made or subcontracted with different bills of materials never share a
    // bill row, whatever the tracking: the row would be made to the wrong BOM.
    if (billType == obtProduction || billType == obtSubcontract || billType == obtSubcontractDirect)
        key += KeySeparator + QString::number(ARow.Whole(QStringLiteral("SupBomType"))) + u':' + ARow.Text(QStringLiteral("SupBomID"));
    if (track <= 0)
        return key + KeySeparator + top->Text(QStringLiteral("SupTrackKey"));
    key += KeySeparator + QString::number(track - 1);
    const QString origType = QString::number(top->Whole(QStringLiteral("SupOrigType")));
    const QString origID = top->Text(QStringLiteral("SupOrigID"));
    switch (track) {
    case 1:
        key += Bar + origType + Bar + origID + Bar + QString::number(top->Whole(QStringLiteral("SupOrigEntry")));
        break;
    case 2:
        key += Bar + origType + Bar + origID + Bar + top->Text(QStringLiteral("SupOrigItmID"));
        break;
    case 3:
        key += Bar + origType + Bar + origID;
        break;
    case 4:
        key += Bar + top->Text(QStringLiteral("SupCustID")) + Bar + top->Text(QStringLiteral("SupOrigItmID"));
        break;
    case 5:
        key += Bar + top->Text(QStringLiteral("SupCustID"));
        break;
    case 6:
        key += Bar + top->Text(QStringLiteral("SupOrigTag"));
        break;
    default:
        break;
    }
    return key;
}

// ---- adding rows -------------------------------------------------------------

namespace {

// One order a row is released as: its due day (0: none), quantity, lead days
// and the plan period it was split to (-1: the row's own date).
struct TPiece {
    std::int64_t Due;
    TOutputQty Qty;
    int LeadDays;
    int Period;
};

// The lead time of a row in working days: from its start to its due date.
int rowLeadDays(const TInt64DynArray& AHolidays, const QDate& ADate, const QDate& ADraw)
{
    return ADate.isValid() && ADraw.isValid() ? std::max(0, WorkDaysBetween(AHolidays, DayOfDate(ADate), DayOfDate(ADraw))) : 0;
}

// The start of a piece due ADue: the row's lead time in working days before
// it, never after it.
std::int64_t pieceStartDay(const TInt64DynArray& AHolidays, int ALead, std::int64_t ADue)
{
    return std::min(LeadTimeStart(AHolidays, ALead, ADue), ADue);
}

// The row as a supply whose pieces the plan explodes: its hints, dates and
// lead days, its item's places and lead times. A main row of a planned type
// (SupPDmdIID -1) keeps the planner's lead time in every piece; a supply the
// run planned takes that of each piece's own quantity.
untMRPSupplyPieces::TPieceParent pieceParent(const TMRPOutputRow& ARow, const TInt64DynArray& AHolidays)
{
    untMRPSupplyPieces::TPieceParent p;
    const QDate date = ARow.Date(QStringLiteral("SupDate"));
    const QDate draw = ARow.Date(QStringLiteral("SupDrawDate"));
    p.Hints = ARow.Text(QStringLiteral("SupHints"));
    p.Due = date.isValid() ? DayOfDate(date) : 0;
    p.Start = draw.isValid() ? DayOfDate(draw) : 0;
    p.LeadDays = rowLeadDays(AHolidays, date, draw);
    p.Planned = ARow.Top()->Whole(QStringLiteral("SupPDmdIID")) != -1;
    // The item's rounding as the output view read it to give the quantity
    // to release: the supply is split at the places that quantity has.
    const TOutputItemRounding rounding =
        OutputItemRounding(ARow.Value(QStringLiteral("ItmPutInteger")), ARow.Value(QStringLiteral("ItmDecimal")));
    p.PutInteger = rounding.PutInteger;
    p.Decimal = rounding.Decimal;
    p.FixLeadTime = ARow.Whole(QStringLiteral("ItmFixLeadTime"));
    p.VarLeadTime = ARow.Whole(QStringLiteral("ItmVarLeadTime"));
    p.VarLeadLot = ARow.Number(QStringLiteral("ItmVarLeadLot"));
    return p;
}

} // namespace

TOutputPlanDates OutputPlanDates(const TInt64DynArray& AHolidays, const QDate& ADate, const QDate& ADraw)
{
    if (!ADate.isValid())
        return {ADate, ADraw};
    const std::int64_t due = WorkDayOnOrBefore(AHolidays, DayOfDate(ADate));
    if (!ADraw.isValid())
        return {DateOfDay(due), ADraw};
    return {DateOfDay(due), DateOfDay(pieceStartDay(AHolidays, rowLeadDays(AHolidays, ADate, ADraw), due))};
}

QDate TMRPOutputRun::OutputPieceDate(std::int64_t ADue, const QDate& APrevious) const
{
    // Nothing is due before today, nor before the piece before it.
    std::int64_t floor = DayOfDate(Today);
    if (APrevious.isValid())
        floor = std::max(floor, DayOfDate(APrevious));
    // A rest day gives way to the working day before: work is never released
    // later than planned. A piece without a date: the first working day from the floor.
    std::int64_t day = ADue > 0 ? WorkDayOnOrBefore(Holidays, ADue) : WorkDayOnOrAfter(Holidays, floor);
    if (day < floor)
        day = WorkDayOnOrAfter(Holidays, floor);
    return DateOfDay(day);
}

void TMRPOutputRun::AddOutputNode(const TMRPOutputRow& ARow)
{
    const QString key = MergeKey(ARow);
    const int billType = ARow.Whole(QStringLiteral("SupDestType"));
    const untMRPSupplyPieces::TPieceParent parent = pieceParent(ARow, Holidays);
    const int scale = untMRPSupplyPieces::PieceScale(parent);
    const TOutputQty toOutput = OutputQtyToOutput(ARow, scale);
    if (!toOutput.IsPositive())
        return;
    std::vector<TPiece> pieces;
    if (!GetOutputOptions(billType).MergePeriods && !parent.Hints.trimmed().isEmpty()) {
        // The pieces the plan exploded the supply into (what the hints leave
        // in its own period's order), less what was output before (taken from
        // the earliest periods), up to what goes out now.
        const TOutputQty before = ARow.Qty(QStringLiteral("SupDestQty"), scale);
        for (const auto& [p, exact] :
             untMRPSupplyPieces::SplitSupply(parent, toOutput.Value(), before.Value(), MrpPeriods, Holidays))
            pieces.push_back({p.Due, TOutputQty::FromDecimal(exact, scale), p.LeadDays, p.Period});
    } else {
        // The row not split: one order at the row's date.
        pieces.push_back({parent.Due, toOutput, untMRPSupplyPieces::PieceLeadDays(parent, toOutput.ToDouble()), -1});
    }
    TOutputQty offset;
    QDate previous;
    for (const TPiece& piece : pieces) {
        if (!piece.Qty.IsPositive())
            continue;
        const QDate due = OutputPieceDate(piece.Due, previous);
        // A period without working days is due in the one before, yet released
        // as a line of its own.
        const bool restWeek = piece.Period > 0 && piece.Period < static_cast<int>(MrpPeriods.size())
                              && DayOfDate(due) < DateToDay(MrpPeriods[size_t(piece.Period)].DateBegin);
        AddOutputRec(ARow, key, due, piece.Qty, offset, piece.LeadDays, restWeek ? piece.Period : -1);
        offset += piece.Qty;
        previous = due;
    }
}

void TMRPOutputRun::AddOutputRec(const TMRPOutputRow& ARow, QString AKey, QDate ADate, const TOutputQty& AQty,
                                 const TOutputQty& AOffset, int ALeadDays, int APeriod)
{
    const TMRPOutputRow* top = ARow.Top();
    const int billType = ARow.Whole(QStringLiteral("SupDestType"));
    const double qty = AQty.ToDouble();

    // 1. The start: the due date less the piece's lead days in working days,
    // never after the due date nor before today's first working day.
    if (!ADate.isValid())
        ADate = DateOfDay(WorkDayOnOrAfter(Holidays, DayOfDate(Today)));
    std::int64_t drawDay = pieceStartDay(Holidays, ALeadDays, DayOfDate(ADate));
    if (drawDay < DayOfDate(Today))
        drawDay = std::min(WorkDayOnOrAfter(Holidays, DayOfDate(Today)), DayOfDate(ADate));
    const QDate draw = DateOfDay(drawDay);

    // 2. The period part when periods are kept apart: the period of its due
    // date, or the one the caller names.
    if (!GetOutputOptions(billType).MergePeriods)
        AKey += u':' + QString::number(APeriod >= 0 ? APeriod
                                                    : FindPlanPeriodIndex(MrpPeriods, static_cast<double>(DayOfDate(ADate))));

    // 3-5. The record of the key: merged into, or new.
    const QString folded = AKey.toCaseFolded();
    int index = FKeys.value(folded, -1);
    if (index >= 0) {
        TMRPOutputRec& r = FRecs[size_t(index)];
        r.SupQty += AQty;
        r.SupStdQty = r.SupQty.ToDouble();
        if (FLastRow != &ARow) {
            const QString iid = top->Text(QStringLiteral("SupIID"));
            if (!r.SupIIDs.contains(u',' + iid + u','))
                r.SupIIDs += iid + u',';
            const int origType = top->Whole(QStringLiteral("SupOrigType"));
            if (r.SupOrigType != origType) {
                r.SupOrigType = 0;
                r.SupOrigID.clear();
                r.SupOrigNo.clear();
                r.SupOrigCustPO.clear();
                r.SupOrigEntry = 0;
            } else if (compareTexts(r.SupOrigID, top->Text(QStringLiteral("SupOrigID"))) != 0) {
                r.SupOrigID.clear();
                r.SupOrigNo.clear();
                r.SupOrigCustPO.clear();
                r.SupOrigEntry = 0;
            } else if (r.SupOrigEntry != top->Whole(QStringLiteral("SupOrigEntry"))) {
                r.SupOrigEntry = 0;
            }
            if (r.SupOrigCustID != top->Text(QStringLiteral("SupCustID"))) {
                r.SupOrigCustID.clear();
                r.SupOrigCustName.clear();
            }
            if (r.SupOrigItmID != top->Text(QStringLiteral("SupOrigItmID")))
                r.SupOrigItmID.clear();
            if (r.SupOrigTag != top->Text(QStringLiteral("SupOrigTag")))
                r.SupOrigTag.clear();
            if (r.SupOrigSubTag != top->Text(QStringLiteral("SupOrigSubTag")))
                r.SupOrigSubTag.clear();
            const QString note = ARow.Text(QStringLiteral("SupNote")).trimmed();
            if (!note.isEmpty())
                r.SupNote = r.SupNote.isEmpty() ? note : r.SupNote + QStringLiteral("; ") + note;
            if (ADate < r.SupDate)
                r.SupDate = ADate;
            if (draw < r.SupDrawDate)
                r.SupDrawDate = draw;
            FLastRow = &ARow;
        }
    } else {
        TMRPOutputRec r;
        r.SupIID = top->Text(QStringLiteral("SupIID"));
        r.SupIIDs = u',' + r.SupIID + u',';
        r.SupOrigType = top->Whole(QStringLiteral("SupOrigType"));
        r.SupOrigID = top->Text(QStringLiteral("SupOrigID"));
        r.SupOrigNo = top->Text(QStringLiteral("SupOrigNo"));
        r.SupOrigEntry = top->Whole(QStringLiteral("SupOrigEntry"));
        r.SupOrigItmID = top->Text(QStringLiteral("SupOrigItmID"));
        r.SupOrigCustID = top->Text(QStringLiteral("SupCustID"));
        r.SupOrigCustName = top->Text(QStringLiteral("SupCust"));
        r.SupOrigCustPO = top->Text(QStringLiteral("SupCustPO"));
        r.SupOrigTag = top->Text(QStringLiteral("SupOrigTag"));
        r.SupOrigSubTag = top->Text(QStringLiteral("SupOrigSubTag"));
        r.SupType = billType;
        r.SupItmID = ARow.Text(QStringLiteral("SupItmID"));
        r.SupItmNo = ARow.Text(QStringLiteral("SupItmNo"));
        r.SupItmProps = ARow.Text(QStringLiteral("SupItmProps"));
        for (int i = 0; i < 10; ++i)
            r.SupItmProp[i] = ARow.Text(QStringLiteral("SupItmProp%1").arg(i + 1));
        r.SupGroupType = ARow.Whole(QStringLiteral("SupGroupType"));
        r.SupGroupNo = ARow.Text(QStringLiteral("SupGroupNo"));
        r.SupMinQty = ARow.Qty(QStringLiteral("ItmMinQty"));
        r.SupLotQty = ARow.Qty(QStringLiteral("ItmLotQty"));
        r.SupQty = AQty;
        r.SupStdQty = qty;
        r.SupUnitID = ARow.Text(QStringLiteral("SupDestUntID"));
        r.SupUnitRate = ARow.Number(QStringLiteral("SupDestUntRate"), 1);
        r.SupBomType = ARow.Whole(QStringLiteral("SupBomType"));
        r.SupBomID = ARow.Text(QStringLiteral("SupBomID"));
        r.SupSuppID = ARow.Text(QStringLiteral("SupDeptID"));
        r.SupBuyerID = ARow.Text(QStringLiteral("ItmBuyerID"));
        r.SupPlannerID = ARow.Text(QStringLiteral("ItmPlannerID"));
        r.SupNote = ARow.Text(QStringLiteral("SupNote")).trimmed();
        r.SupDate = ADate;
        r.SupBillDate = Today;
        r.SupDrawDate = draw;
        index = static_cast<int>(FRecs.size());
        FRecs.push_back(std::move(r));
        FKeys.insert(folded, index);
        FLastRow = &ARow;
    }
    TMRPOutputRec& r = FRecs[size_t(index)];

    // 6. The piece in the supply's own unit: a substitute row converts by the
    // quantities of its demand row and its own, exactly. A zero quantity
    // converts nothing.
    TOutputQty inSupply = AQty;
    if (ARow.Level == 2 && ARow.Parent)
        inSupply = OutputQtyInParent(AQty, ARow.Parent->Qty(QStringLiteral("SupQty")), ARow.Qty(QStringLiteral("SupQty")));
    const QString q = inSupply.ToText();
    // 7. Write-backs of the piece, and what it adds to the supply's released
    // quantity: the figure the check expects is the supply's released
    // quantity as the view read it, exactly (its stored text).
    {
        TSupplyRelease release;
        release.SupIID = top->Whole(QStringLiteral("SupIID"));
        release.BillNo = top->Text(QStringLiteral("SupBillNo"));
        release.Before = top->Qty(QStringLiteral("SupDestQty"), 8);
        release.Qty = inSupply.Rounded(8);
        release.OwnQty = AQty.Rounded(8);
        release.Piece = ++FPieces;
        release.Row = &ARow;
        r.SupReleases.push_back(release);
    }
    if (!SupplyWriteBackFmt.isEmpty())
        r.SupUpdateSQL += kvado::FormatPositional(SupplyWriteBackFmt, {top->Text(QStringLiteral("SupBillNo")),
                                                          QString::number(top->Whole(QStringLiteral("SupIID"))), q,
                                                          quoted(ARow.Text(QStringLiteral("SupNote")))});
    if (ARow.Level == 2 && ARow.Parent && !AlterWriteBackFmt.isEmpty())
        r.SupUpdateSQL += kvado::FormatPositional(AlterWriteBackFmt, {top->Text(QStringLiteral("SupIID")), ARow.Parent->Text(QStringLiteral("SupIID")),
                                                         quoted(ARow.Text(QStringLiteral("SupItmID"))),
                                                         quoted(ARow.Text(QStringLiteral("SupItmProps"))), q});
    // 8. The tree row and what it gave.
    r.SupNodes.push_back({&ARow, qty});

    // 9. Substitute groups of purchase requisitions.
    if (ARow.Level != 1 || r.SupType != obtPurchase || !ItemSubsPR || !ARow.Parent)
        return;
    // Counted exactly: what each group may cover, what is left of the piece
    // and what earlier pieces of the row took.
    TOutputQty left = AQty;
    TOutputQty offset = AOffset;
    for (const TMRPOutputRow* group : ARow.Parent->Children) {
        if (!left.IsPositive())
            break;
        TOutputQty u = group->Qty(QStringLiteral("SupUnDestQty"));
        if (group->Children.empty() || !u.IsPositive())
            continue;
        if (u <= offset) {
            offset -= u;
            continue;
        }
        u -= offset;
        offset = TOutputQty();
        u = Min(u, left);
        left -= u;
        const TOutputQty groupQty = group->Qty(QStringLiteral("SupQty"));
        const auto subRate = [&groupQty](const TMRPOutputRow* c) {
            return OutputQtyInParent(c->Qty(QStringLiteral("SupQty")), TOutputQty::FromNumber(1, 0), groupQty);
        };
        QStringList lines;
        for (const TMRPOutputRow* c : group->Children)
            lines << c->Text(QStringLiteral("SupItmID")) + KeySeparator + c->Text(QStringLiteral("SupItmProps")) + KeySeparator
                    + subRate(c).ToText();
        lines.sort();
        const QString key = lines.join(u'\n');
        auto found = std::find_if(r.SupSubItems.rbegin(), r.SupSubItems.rend(),
                                  [&key](const TMRPOutputSub& s) { return compareTexts(s.Key, key) == 0; });
        if (found != r.SupSubItems.rend()) {
            found->Qty += u;
            continue;
        }
        TMRPOutputSub sub;
        sub.Key = key;
        sub.Qty = u;
        for (const TMRPOutputRow* c : group->Children) {
            TMRPOutputSubItem item;
            item.ItemID = c->Text(QStringLiteral("SupItmID"));
            item.ItemProps = c->Text(QStringLiteral("SupItmProps"));
            for (int i = 0; i < 10; ++i)
                item.ItemProp[i] = c->Text(QStringLiteral("SupItmProp%1").arg(i + 1));
            item.MRPGroupType = c->Whole(QStringLiteral("SupGroupType"));
            item.MRPGroupNo = c->Text(QStringLiteral("SupGroupNo"));
            item.SuppID = c->Whole(QStringLiteral("SupDestType")) == obtProduction ? r.SupSuppID : c->Text(QStringLiteral("SupDeptID"));
            item.SubRate = subRate(c);
            sub.Items.push_back(item);
        }
        r.SupSubItems.push_back(std::move(sub));
    }
}

// ---- order and bills ---------------------------------------------------------

int TMRPOutputRun::CompareOutputRecsByKey(int AKeyNo, int I, int J) const
{
    const TMRPOutputRec& a = FRecs[size_t(I)];
    const TMRPOutputRec& b = FRecs[size_t(J)];
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    auto text = [](const QString& x, const QString& y) { return collator.compare(x, y); };
    int r = 0;
    switch (AKeyNo) {
    case okSupplier:
        if ((r = text(a.SupSuppID, b.SupSuppID)) == 0)
            r = text(a.SupCurID, b.SupCurID);
        return r;
    case okBuyer:
        return text(a.SupBuyerID, b.SupBuyerID);
    case okPlanner:
        return text(a.SupPlannerID, b.SupPlannerID);
    case okOrigin:
        if ((r = text(a.SupOrigCustID, b.SupOrigCustID)) != 0)
            return r;
        if ((r = a.SupOrigType - b.SupOrigType) != 0)
            return r;
        if ((r = text(a.SupOrigNo, b.SupOrigNo)) != 0)
            return r;
        if ((r = a.SupOrigEntry - b.SupOrigEntry) != 0)
            return r;
        if ((r = text(a.SupOrigItmID, b.SupOrigItmID)) != 0)
            return r;
        return text(a.SupOrigTag, b.SupOrigTag);
    case okItemNo:
        return text(a.SupItmNo, b.SupItmNo);
    case okDate:
        return a.SupDate < b.SupDate ? -1 : (b.SupDate < a.SupDate ? 1 : 0);
    default:
        return 0;
    }
}

int TMRPOutputRun::CompareOutputRows(int I, int J, bool ASplitOnly) const
{
    const TMRPOutputRec& a = FRecs[size_t(I)];
    const TMRPOutputRec& b = FRecs[size_t(J)];
    if (int r = a.SupType - b.SupType; r != 0)
        return r;
    const TMRPOutputOptions& o = GetOutputOptions(a.SupType);
    for (int key : {o.SplitBy1, o.SplitBy2, o.SplitBy3})
        if (key > 0)
            if (int r = CompareOutputRecsByKey(key, I, J); r != 0)
                return r;
    if (ASplitOnly)
        return 0;
    for (int key : {o.SortBy1, o.SortBy2, o.SortBy3})
        if (key > 0)
            if (int r = CompareOutputRecsByKey(key, I, J); r != 0)
                return r;
    return I - J;
}

std::vector<std::vector<int>> TMRPOutputRun::CutIntoBills() const
{
    std::vector<int> order(FRecs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return CompareOutputRows(a, b, false) < 0; });
    std::vector<std::vector<int>> bills;
    for (int index : order) {
        if (!bills.empty()) {
            std::vector<int>& bill = bills.back();
            const int maxRows = std::max(1, GetOutputOptions(FRecs[size_t(bill.front())].SupType).MaxRows);
            if (static_cast<int>(bill.size()) < maxRows && CompareOutputRows(bill.front(), index, true) == 0) {
                bill.push_back(index);
                continue;
            }
        }
        bills.push_back({index});
    }
    return bills;
}

TOutputQty ApplyOutputLotRule(const TOutputQty& AStdQty, const TOutputQty& AMinQty, const TOutputQty& ALotQty)
{
    const int s = AStdQty.Scale();
    const TOutputQty base = AMinQty.IsPositive() ? AMinQty : TOutputQty();
    const TOutputQty above = AStdQty - base;
    if (!above.IsPositive())
        return base.Rounded(s);
    if (!ALotQty.IsPositive())
        return AStdQty;
    // The whole lots that hold what is above the minimum: the quotient
    // truncated, one more when a part of a lot is left.
    using kvdec::Decimal;
    const Decimal& lot = ALotQty.Value();
    Decimal lots = Decimal::apply(kvdec::Op::Div, above.Value(), lot, {38, 0});
    Decimal held = Decimal::apply(kvdec::Op::Mul, lots, lot, {38, 8});
    if (Decimal::compare(held, above.Value()) < 0)
        held = Decimal::apply(kvdec::Op::Mul, Decimal::apply(kvdec::Op::Add, lots, Decimal::fromInt(1), {38, 0}), lot, {38, 8});
    return (base + TOutputQty::FromDecimal(held, 8)).Rounded(s);
}

TOutputQty OutputQtyToOutput(const TMRPOutputRow& ARow, int AScale)
{
    const TOutputQty given = ARow.Qty(QStringLiteral("SupDoDestQty"), AScale);
    if (ARow.IsEmpty(QStringLiteral("SupQty")))
        return given;
    const TOutputQty open = (ARow.Qty(QStringLiteral("SupQty"), 8) - ARow.Qty(QStringLiteral("SupDestQty"), 8)).Rounded(AScale);
    if (!given.IsPositive() || !open.IsPositive() || given == open)
        return given;
    // The view leaves nothing of the supply unreleased by its own numbers: it
    // means what is open. Any other figure is what the planner gave.
    return !ARow.IsEmpty(QStringLiteral("SupUnDestQty")) && ARow.Number(QStringLiteral("SupUnDestQty")) == 0 ? open : given;
}

TOutputQty OutputQtyInParent(const TOutputQty& AQty, const TOutputQty& AParentQty, const TOutputQty& AOwnQty)
{
    if (AOwnQty.IsZero())
        return TOutputQty::FromNumber(0, 8);
    // The whole of the row is the whole of its parent, at any size.
    if (AQty == AOwnQty)
        return AParentQty.Rounded(8);
    // The product kept whole at any size, the quotient on nine decimals
    // truncated, then rounded to eight (untMRPUtils::QuotientOnEight's rule).
    return TOutputQty::FromDecimal(kvdec::Decimal::mulDiv(AQty.Value(), AParentQty.Value(), AOwnQty.Value(), {38, 9}), 8);
}

// ---- the checks before output ------------------------------------------------

namespace {

const QString NoMainDemand = QStringLiteral("主需求信息(%s)不存在或未审核!");
const QString OverRelease = QStringLiteral("拟投放数(%s)超过可投放数(%s=计划数量%s-已投放数%s)!");
const QString RoundedToUnits = QStringLiteral("拟投放数(%s)是可投放数(%s)按物料的数量精度取整的数, 比可投放数多%s!");
const QString NotAbove = QStringLiteral("[%s]的值(%s)没有大于%s !");
const QString NotAtLeast = QStringLiteral("[%s]的值(%s)没有大于或等于%s !");
const QString NoPermission = QStringLiteral("没有投放%s的权限, 该行放弃投放!");
const QString MustNotBeEmpty = QStringLiteral("[%s]的内容不能为空!");
const QString DoesNotExist = QStringLiteral("[%s]的值(%s)不存在!");
const QString BeforeToday = QStringLiteral("[%s]的值(%s)早于今天(%s), 投放时自动调整为今天!");
const QString DateOrder = QStringLiteral("[%s]的值没有大于或等于[%s]的值!");

QString shortDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

// An exact quantity as a message shows it: without trailing zeros.
QString shownQty(const TOutputQty& AQty)
{
    return TrimDecimalZeros(AQty.ToText());
}

// What the release takes of a row, exactly: a released leaf's figure at its
// item's decimals (OutputQtyToOutput, as the run adds it), a row above leaves
// what its rows take, a substitute's counted in its demand's item.
TOutputQty releasedOf(const TMRPOutputRow& ARow)
{
    if (ARow.IsLeaf())
        return OutputQtyToOutput(
            ARow, OutputQtyScale(ARow.Value(QStringLiteral("ItmPutInteger")), ARow.Value(QStringLiteral("ItmDecimal"))));
    TOutputQty sum;
    for (const TMRPOutputRow* c : ARow.Children) {
        const TOutputQty q = releasedOf(*c);
        sum += c->Level == 2 ? OutputQtyInParent(q, ARow.Qty(QStringLiteral("SupQty")), c->Qty(QStringLiteral("SupQty"))) : q;
    }
    return sum;
}

} // namespace

int TMRPOutputCheck::Errors() const
{
    return int(std::count_if(Findings.begin(), Findings.end(),
                             [](const TMRPOutputFinding& f) { return f.FindingKind == TMRPOutputFinding::Error; }));
}

QString OutputColumnCaption(const QString& AColumn)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("SupOrigType"), QStringLiteral("主需求")},   {QStringLiteral("SupOrigNo"), QStringLiteral("主需求号")},
        {QStringLiteral("SupOrigEntry"), QStringLiteral("主需求行")}, {QStringLiteral("SupOrigItmNo"), QStringLiteral("主需求物料代码")},
        {QStringLiteral("SupBillNo"), QStringLiteral("单据编号")},    {QStringLiteral("SupDestType"), QStringLiteral("供应类型")},
        {QStringLiteral("SupQty"), QStringLiteral("计划数量")},       {QStringLiteral("SupDestQty"), QStringLiteral("已投放数")},
        {QStringLiteral("SupUnDestQty"), QStringLiteral("未投放数")}, {QStringLiteral("SupDoDestQty"), QStringLiteral("拟投放数")},
        {QStringLiteral("SupDept"), QStringLiteral("供应单位")},      {QStringLiteral("SupDrawDate"), QStringLiteral("开工日期")},
        {QStringLiteral("SupDate"), QStringLiteral("交货日期")},      {QStringLiteral("SupBOM"), QStringLiteral("BOM单")},
    };
    return captions.value(AColumn, AColumn);
}

QString MainDemandCheckSQL(const TMRPOutputRow& ARow)
{
    QString table, id, entry, item;
    switch (ARow.Whole(QStringLiteral("SupOrigType"))) {
    case 2: table = QStringLiteral("QZ_MRP_SO"); id = QStringLiteral("SOID"); entry = QStringLiteral("SOEntry"); item = QStringLiteral("SOItmID"); break;
    case 4: table = QStringLiteral("QZ_MRP_SI"); id = QStringLiteral("SIID"); entry = QStringLiteral("SIEntry"); item = QStringLiteral("SIItmID"); break;
    case 8: table = QStringLiteral("QZ_MRP_Forcast"); id = QStringLiteral("ForID"); entry = QStringLiteral("ForEntry"); item = QStringLiteral("ForItmID"); break;
    default: return QString();
    }
    const QString idText = quoted(ARow.Text(QStringLiteral("SupOrigID")));
    const QString line = QString::number(ARow.Whole(QStringLiteral("SupOrigEntry")));
    const QString itemText = quoted(ARow.Text(QStringLiteral("SupOrigItmID")));
    return QStringLiteral("select top 1 1 from ") + table + QStringLiteral(" with(nolock) where ") + id + u'=' + idText
        + QStringLiteral(" and Checked=1 and (") + line + QStringLiteral("=0 or ") + entry + u'=' + line + QStringLiteral(") and (")
        + itemText + QStringLiteral("='' or ") + item + u'=' + itemText + u')';
}

TMRPOutputCheck CheckOutputRow(const TMRPOutputRow& ARow, const QDate& AToday, const TMRPOutputPermissions& APermissions,
                               const std::function<bool(const QString& ASQL)>& AMainDemandExists,
                               const std::function<QString(const QString& AColumn)>& ACaption)
{
    TMRPOutputCheck check;
    const auto caption = [&ACaption](const QString& column) { return ACaption ? ACaption(column) : OutputColumnCaption(column); };
    const auto add = [&check](TMRPOutputFinding::Kind kind, const QString& text, const QString& column) {
        check.Findings.push_back({kind, text, column});
    };
    const auto error = [&add](const QString& text, const QString& column) { add(TMRPOutputFinding::Error, text, column); };
    const auto warning = [&add](const QString& text, const QString& column) { add(TMRPOutputFinding::Warning, text, column); };

    // 1. The main demand of a supply still exists and is checked.
    if (ARow.Level == 0 && !ARow.IsEmpty(QStringLiteral("SupOrigID"))) {
        const QString sql = MainDemandCheckSQL(ARow);
        if (!sql.isEmpty() && !(AMainDemandExists && AMainDemandExists(sql))) {
            QString what = ARow.Text(QStringLiteral("SupOrigType")) + QStringLiteral(": ") + ARow.Text(QStringLiteral("SupOrigNo"));
            if (ARow.Whole(QStringLiteral("SupOrigEntry")) != 0)
                what += u'/' + ARow.Text(QStringLiteral("SupOrigEntry"));
            if (!ARow.IsEmpty(QStringLiteral("SupOrigItmID")))
                what += QStringLiteral(" | ") + ARow.Text(QStringLiteral("SupOrigItmNo"));
            error(FormatMessage(NoMainDemand, {what}), QStringLiteral("SupOrigNo"));
        }
    }
    // 2. The bill type of the row.
    const int billType = ARow.Whole(QStringLiteral("SupDestType"));
    // 4. Over-release stays a warning, decided exactly: what the release takes
    // of the row (the figure given at the item's decimals, as the run rounds
    // it) against its planned less its released quantity (the stored texts
    // where the view keeps them), to the last decimal at any size. A supply
    // stored with more decimals than its item counts (its setting changed
    // after the run) releases what is open at the item's decimals, as the run
    // takes it, up to the least figure at those decimals that covers it (97
    // of 96.4 whole units, 1 of a rest of 0.4): that is no over-release, but
    // the warning says how much more than is open it is. Each figure shown is
    // the one the release takes. A substitute's figure whose share in its
    // demand's item has more whole digits than a quantity holds cannot be
    // released at all: refused.
    std::optional<TOutputQty> released;
    {
        const TOutputQty qty = ARow.Qty(QStringLiteral("SupQty"));
        const TOutputQty done = ARow.Qty(QStringLiteral("SupDestQty"));
        const TOutputQty open = qty - done;
        try {
            const TOutputQty taken = releasedOf(ARow);
            released = taken;
            const int scale = OutputQtyScale(ARow.Value(QStringLiteral("ItmPutInteger")), ARow.Value(QStringLiteral("ItmDecimal")));
            TOutputQty openInUnits = open.Rounded(scale);
            if (openInUnits < open)
                openInUnits += TOutputQty::FromNumber(std::pow(10.0, -scale), scale);
            // A figure that takes nothing releases nothing, however far the
            // supply was released beyond its plan (step 5 says so of a supply
            // row); a rounding covers a rest that is open, never one that is not.
            if (!taken.IsPositive() || !(taken > open)) {
                // nothing taken beyond what is open
            } else if (open.IsPositive() && taken <= openInUnits) {
                warning(FormatMessage(RoundedToUnits, {shownQty(taken), shownQty(open), shownQty(taken - open)}),
                        QStringLiteral("SupDoDestQty"));
            } else {
                warning(FormatMessage(OverRelease, {shownQty(taken), shownQty(open), shownQty(qty), shownQty(done)}),
                        QStringLiteral("SupDoDestQty"));
            }
        } catch (const kvdec::DecimalError&) {
            error(FormatMessage(OverRelease, {ARow.Text(QStringLiteral("SupDoDestQty")), shownQty(open), shownQty(qty),
                                              shownQty(done)}),
                  QStringLiteral("SupDoDestQty"));
        }
    }
    // 5. The quantity to output. A supply row releases what the release
    // takes of it: a figure its item's decimals round to nothing (0.3 of a
    // whole unit) releases nothing and is refused as 0.
    const double toOutput = ARow.Number(QStringLiteral("SupDoDestQty"));
    int sign = toOutput > 0 ? 1 : (toOutput < 0 ? -1 : 0);
    QString qtyText = ARow.Text(QStringLiteral("SupDoDestQty"));
    if (ARow.Level == 0 && sign > 0 && released && !released->IsPositive()) {
        sign = 0;
        qtyText = shownQty(*released);
    }
    if (ARow.Level == 0 && (sign == 0 || (sign < 0 && ARow.IsLeaf())))
        error(FormatMessage(NotAbove, {caption(QStringLiteral("SupDoDestQty")), qtyText, QStringLiteral("0")}), QStringLiteral("SupDoDestQty"));
    else if (ARow.Level > 0 && sign < 0 && ARow.IsLeaf())
        error(FormatMessage(NotAtLeast, {caption(QStringLiteral("SupDoDestQty")), qtyText, QStringLiteral("0")}),
              QStringLiteral("SupDoDestQty"));
    // 6. Only released leaves go on.
    if (!ARow.IsLeaf() || (ARow.Level > 0 && sign == 0))
        return check;
    // 7. Permission for the bill type.
    const bool allowed = billType == obtProduction ? APermissions.CanToMO
        : (billType == obtSubcontract || billType == obtSubcontractDirect) ? APermissions.CanToOR
        : billType == obtPurchase ? APermissions.CanToPR : true;
    if (!allowed) {
        warning(FormatMessage(NoPermission, {ARow.Text(QStringLiteral("SupDestType"))}), QStringLiteral("SupDestType"));
        return check;
    }
    check.Candidate = true;
    // 9. A producing department or supplier.
    if ((billType == obtProduction || billType == obtSubcontract) && ARow.IsEmpty(QStringLiteral("SupDeptID"))) {
        if (ARow.IsEmpty(QStringLiteral("SupDept")))
            error(FormatMessage(MustNotBeEmpty, {caption(QStringLiteral("SupDept"))}), QStringLiteral("SupDept"));
        else
            error(FormatMessage(DoesNotExist, {caption(QStringLiteral("SupDept")), ARow.Text(QStringLiteral("SupDept"))}),
                  QStringLiteral("SupDept"));
    }
    // 10, 11. Draw and delivery dates (compared as read; today replaces them on output).
    const QDate draw = ARow.IsEmpty(QStringLiteral("SupDrawDate")) ? AToday : ARow.Date(QStringLiteral("SupDrawDate"));
    const QDate due = ARow.IsEmpty(QStringLiteral("SupDate")) ? AToday : ARow.Date(QStringLiteral("SupDate"));
    if (draw < AToday)
        warning(FormatMessage(BeforeToday, {caption(QStringLiteral("SupDrawDate")), shortDate(draw), shortDate(AToday)}),
                QStringLiteral("SupDrawDate"));
    if (due < draw)
        error(FormatMessage(DateOrder, {caption(QStringLiteral("SupDate")), caption(QStringLiteral("SupDrawDate"))}),
              QStringLiteral("SupDate"));
    else if (due < AToday)
        warning(FormatMessage(BeforeToday, {caption(QStringLiteral("SupDate")), shortDate(due), shortDate(AToday)}),
                QStringLiteral("SupDate"));
    // 12. Made and subcontracted items need their bill of materials.
    if ((billType == obtProduction || billType == obtSubcontract || billType == obtSubcontractDirect)
        && ARow.IsEmpty(QStringLiteral("SupBomID")))
        error(FormatMessage(MustNotBeEmpty, {caption(QStringLiteral("SupBOM"))}), QStringLiteral("SupBOM"));
    return check;
}

TMRPOutputDecision DecideAfterChecks(int ACandidates, int AErrors, int AWarnings)
{
    if (ACandidates == 0)
        return odNothingToOutput;
    if (AErrors > 0)
        return odStopOnErrors;
    if (AWarnings > 0)
        return odAskOnWarnings;
    return odOutput;
}
