// The MRP run's balance (TMRPRun::Balance: the demands and supplies read once
// and summed by untMRPBalance) and kit quantities (TMRPRun::KitQuantities: per level from the highest code down, with
// untMRPKit's statements and distributions).
#include "untMRPRunStages.h"

#include "untMRPBalance.h"
#include "untMRPKit.h"

#include <array>
#include <vector>

using namespace untMRPUtils;
using namespace untMRPRunStages;

void TMRPRun::Balance()
{
    // Demands, then supplies, a part at a time in the order of their IDs,
    // summed in memory and written in the order of their groups.
    using namespace untMRPBalance;
    constexpr int kPartRows = 5000;
    TBalance balance;
    TSourceRow row;
    // texts and integers as the record holds them; decimals as their stored text
    QVariant held;
    auto textOf = [&held](const TField* f, bool isDecimal, QString& out) {
        if (f->IsNull())
            return false;
        out = isDecimal ? f->AsDecimalText() : f->ValueRef(held).toString();
        return true;
    };
    for (const bool supplies : {false, true}) {
        int after = 0;
        for (;;) {
            RunSQL(SupQ.get(), supplies ? BuildSupplyPartSelectSQL(after, kPartRows) : BuildDemandPartSelectSQL(after, kPartRows),
                   true, true, false);
            const int read = SupQ->RecordCount();
            if (read == 0) {
                SupQ->Close();
                break;
            }
            std::array<TField*, kSourceColumns> fields{};
            for (int c = 0; c < SupQ->FieldCount() && c < kSourceColumns; ++c)
                fields[size_t(c)] = SupQ->Fields()->Field(c);
            SupQ->Last();
            const int last = fields[scIID]->AsInteger();
            SupQ->First();
            RunSQL(DmdQ.get(), supplies ? BuildSupplyPropsSelectSQL(after, last) : BuildDemandPropsSelectSQL(after, last),
                   true, true, false);
            std::array<TField*, 1 + kProps> propFields{};
            for (int c = 0; c <= kProps; ++c)
                propFields[size_t(c)] = DmdQ->Fields()->Field(c);
            auto text = [&](int c, QString& out) { return textOf(fields[size_t(c)], c >= scQty, out); };
            auto number = [&](int c, int& out) {
                const QVariant& v = fields[size_t(c)]->ValueRef(held);
                if (v.isNull())
                    return false;
                out = v.toInt();
                return true;
            };
            auto propText = [&](int c, QString& out) { return textOf(propFields[size_t(c)], false, out); };
            for (; !SupQ->Eof(); SupQ->Next()) {
                const int iid = ReadSourceRow(text, number, supplies, row);
                if (!DmdQ->Eof() && propFields[0]->AsInteger() == iid) {
                    ReadSourceProps(propText, row);
                    DmdQ->Next();
                }
                supplies ? balance.AddSupply(row) : balance.AddDemand(row);
            }
            SupQ->Close();
            DmdQ->Close();
            after = last;
            if (read < kPartRows)
                break;
            CheckEsc();
        }
    }
    balance.Sort();
    for (int from = 0; from < balance.GroupCount(); from += kPartRows)
        ExecBulk(S.Connection(), BalanceInsertBulk(balance, from, from + kPartRows));
}

void TMRPRun::KitQuantities(int highest)
{
    for (int level = highest; level >= 0; --level) {
        if (level < highest) {
            Exec(Q, untMRPKit::BuildSupplyKitFromComponentsSQL(level));
            Exec(Q, untMRPKit::BuildOrdersWithoutComponentsKitSQL(level));
        }
        std::vector<untMRPKit::TKitCredit> credits;
        RunSQL(SupQ.get(), untMRPKit::BuildPlannedKitSelectSQL(level), true, true, false);
        for (; !SupQ->Eof(); SupQ->Next()) {
            const auto c = untMRPKit::DistributePlannedKit(SupQ->FieldByName(QStringLiteral("SupDSetQty"))->AsFloat(),
                                                           SupQ->FieldByName(QStringLiteral("SupPDmdIIDs"))->AsString());
            credits.insert(credits.end(), c.begin(), c.end());
        }
        SupQ->Close();
        std::vector<untMRPKit::TKitAllotRow> rows;
        RunSQL(SupQ.get(), untMRPKit::BuildAllotKitSelectSQL(level), true, true, false);
        for (; !SupQ->Eof(); SupQ->Next()) {
            untMRPKit::TKitAllotRow r;
            r.SupIID = SupQ->FieldByName(QStringLiteral("SupIID"))->AsInteger();
            r.SupDSetQty = SupQ->FieldByName(QStringLiteral("SupDSetQty"))->AsFloat();
            r.AltDmdIID = SupQ->FieldByName(QStringLiteral("AltDmdIID"))->AsInteger();
            r.AltQty = SupQ->FieldByName(QStringLiteral("AltQty"))->AsFloat();
            r.AltIsRepl = SupQ->FieldByName(QStringLiteral("AltIsRepl"))->AsBoolean();
            r.AltReplQty = SupQ->FieldByName(QStringLiteral("AltReplQty"))->AsFloat();
            rows.push_back(r);
        }
        SupQ->Close();
        const auto allotCredits = untMRPKit::DistributeAllotKit(rows);
        credits.insert(credits.end(), allotCredits.begin(), allotCredits.end());
        ExecBulk(S.Connection(), untMRPKit::KitCreditsBulk(credits));
        Exec(Q, untMRPKit::BuildDemandKitSQL(level, S.CareItemSuites));
    }
}
