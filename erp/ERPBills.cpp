/*
 * TERPBill gathers a head value list and named detail row lists, and Save checks the bill's state
 * and row limit before calling store, which writes everything in one transaction. A kind with
 * StoreOwn runs the rows' write-back statements and then its own store function. Any other kind
 * puts the head into ERP_Bills as JSON, under a number it keeps or draws, and each detail row into
 * ERP_BillRows; StoreAlso may then write more. Anything thrown while storing becomes Save's error
 * text and error number.
 */
#include "ERPBills.h"

#include "Ado.h"
#include "ERPBillNumbers.h"
#include "UDBComm.h"
#include "untApplication.h"

#include <QDate>

// A maxRows of 0 takes the kind's MaxRows; FHead is created here, so Head() never returns null.
TERPBill::TERPBill(int kind, std::shared_ptr<TADOConnection> connection, quint16 maxRows)
    : FKind(kind), FMaxRows(maxRows ? maxRows : ERPBillKind(kind).MaxRows), FConnection(std::move(connection)), FHead(std::make_shared<TERPValueList>())
{
}

IRowListPtr TERPBill::Details(const QString& name)
{
    // Names match without case, so "rows" and "Rows" give the same list; an unknown name appends
    // an empty list, and store writes lists in this insertion order.
    for (const auto& [listName, rows] : FDetails)
        if (listName.compare(name, Qt::CaseInsensitive) == 0)
            return rows;
    FDetails.append({name, std::make_shared<TERPRowList>()});
    return FDetails.last().second;
}

TERPDetailLookup TERPBill::DetailLookup() const
{
    // The lambda captures this and must not outlive the bill; unlike Details it returns null for
    // an unknown name instead of adding a list.
    return [this](const QString& name) -> const TERPRowList* {
        for (const auto& [listName, rows] : FDetails)
            if (listName.compare(name, Qt::CaseInsensitive) == 0)
                return rows.get();
        return nullptr;
    };
}

QString TERPBill::NextBillNo(const QDate& day)
{
    const TERPBillKind kind = ERPBillKind(FKind);
    // A kind with its own numbering decides alone; otherwise the stem is the kind's Prefix, the
    // day as yyyyMMdd and '-', and NextDayBillNo searches ERP_Bills rows of this kind only.
    if (kind.NextOwnBillNo)
        return kind.NextOwnBillNo(FConnection.get(), day);
    const QString stem = kind.Prefix + day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    return NextDayBillNo(FConnection.get(), QStringLiteral("ERP_Bills"), QStringLiteral("BillNo"),
                         QStringLiteral("BillKind=%1").arg(FKind), stem);
}

void TERPBill::store()
{
    // Every write below runs inside this transaction, and Commit is reached only when nothing
    // threw.
    kvado::ScopedTransaction transaction(FConnection.get());
    const TERPBillKind kind = ERPBillKind(FKind);
    if (kind.StoreOwn) {
        // a kind stored in its own tables still runs every row's write-back
        // statement in the bill's transaction, before it writes anything (a
        // caller's check that what it edited is unchanged refuses the bill)
        for (const auto& [listName, rows] : FDetails)
            for (const auto& row : rows->Rows()) {
                const QString writeBack = row->GetValue(QStringLiteral("WriteBackSQL")).toString();
                if (!writeBack.trimmed().isEmpty())
                    FConnection->Execute(writeBack);
            }
        kind.StoreOwn(FConnection.get(), *FHead, DetailLookup());
        transaction.Commit();
        return;
    }

    // A number given by the caller is kept unless another bill of the kind has it.
    QString billNo = FHead->GetValue(QStringLiteral("BillNo")).toString().trimmed();
    // A caller's number already used by a bill of this kind is dropped and a fresh one drawn,
    // rather than refusing the bill.
    if (!billNo.isEmpty()) {
        TADOQuery q;
        q.SetConnection(FConnection.get());
        q.SQL.Add(QStringLiteral("select BillID from ERP_Bills with(nolock) where BillKind=%1 and BillNo=%2").arg(QString::number(FKind), QuotedStr(billNo)));
        q.Open();
        if (!q.IsEmpty())
            billNo.clear();
    }
    if (billNo.isEmpty())
        billNo = NextBillNo(QDate::currentDate());

    TADOQuery q;
    q.SetConnection(FConnection.get());
    // The insert and the identity select run as one batch so the new BillID comes back on this
    // query; BillNo is left out of the JSON because it has its own column.
    q.SQL.Add(QStringLiteral("insert ERP_Bills (BillKind, BillNo, BillDate, UserID, HeadValues) values (%1, %2, getdate(), %3, %4)\r"
                             "select [BillID]=@@identity")
                  .arg(QString::number(FKind), QuotedStr(billNo), QuotedStr(FHead->GetValue(QStringLiteral("UserID")).toString()),
                       QuotedStr(FHead->ToJson({QStringLiteral("BillNo")}))));
    q.Open();
    const int billID = q.FieldByName(QStringLiteral("BillID"))->AsInteger();
    q.Close();

    for (const auto& [listName, rows] : FDetails) {
        // RowNo restarts at 1 for each named list; WriteBackSQL is left out of the stored JSON and
        // executed right after its row is inserted.
        int rowNo = 0;
        for (const auto& row : rows->Rows()) {
            ++rowNo;
            FConnection->Execute(QStringLiteral("insert ERP_BillRows (BillID, ListName, RowNo, RowValues) values (%1, %2, %3, %4)")
                                     .arg(QString::number(billID), QuotedStr(listName), QString::number(rowNo),
                                          QuotedStr(row->ToJson({QStringLiteral("WriteBackSQL")}))));
            const QString writeBack = row->GetValue(QStringLiteral("WriteBackSQL")).toString();
            if (!writeBack.trimmed().isEmpty())
                FConnection->Execute(writeBack);
        }
    }
    // StoreAlso receives the new id and number so it can write further tables inside the same
    // transaction.
    if (kind.StoreAlso)
        kind.StoreAlso(FConnection.get(), FKind, billID, billNo, *FHead, DetailLookup());
    transaction.Commit();
    // The head gets BillID and BillNo only after Commit, so a failed store leaves them untouched.
    FHead->SetValue(QStringLiteral("BillID"), billID);
    FHead->SetValue(QStringLiteral("BillNo"), billNo);
}

bool TERPBill::Save(QString& errorText)
{
    errorText.clear();
    // a failure the database did not report is the ERP's own refusal
    FSaveErrorNo = BillRefusedErrorNo;
    // A bill is saved at most once; a second call is refused even after a successful first one.
    if (FSaved) {
        errorText = QStringLiteral("单据已经保存, 不能再次保存!");
        return false;
    }
    if (!FConnection || !FConnection->Connected()) {
        errorText = QStringLiteral("尚未登录ERP账套, 不能保存单据!");
        return false;
    }
    const quint16 maxRows = FMaxRows;
    // Only the list named Rows (any case) is limited: with a limit of 50, 51 rows are refused
    // before store runs.
    for (const auto& [listName, rows] : FDetails)
        if (listName.compare(QLatin1String("Rows"), Qt::CaseInsensitive) == 0 && rows->GetCount() > maxRows) {
            errorText = QStringLiteral("单据体内容不允许超过 %1 行!").arg(maxRows);
            return false;
        }
    try {
        store();
    } catch (const std::exception& e) {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        // Exception carries its text in Message; other standard exceptions fall back to what().
        errorText = ex ? ex->Message : QString::fromUtf8(e.what());
        if (const auto* ole = dynamic_cast<const EOleException*>(&e))
            FSaveErrorNo = ole->NativeError;
        // A wait for another program's write that ran out is told in the
        // user's words: nothing was saved, saving again later will do. The
        // failure's own number tells it: the rollback of the bill's
        // transaction has cleared the connection's errors by now.
        if (const auto* ole = dynamic_cast<const EOleException*>(&e); ole && ole->NativeError == LockTimeOutErrorNo)
            errorText = LockTimeOutReason + QStringLiteral(": 单据没有保存, 请稍后再保存。");
        return false;
    }
    FSaved = true;
    FSaveErrorNo = 0;
    return true;
}
