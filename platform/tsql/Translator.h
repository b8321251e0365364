// Translation of parsed T-SQL statements into SQLite SQL, with the types of
// every expression taken from the catalog of tables and variables.
#pragma once

#include "Ast.h"
#include "TsqlEngine.h"

#include <QHash>
#include <QVariant>

#include <functional>

namespace kvtsql {

struct TypeInfo {
    SqlType type = SqlType::Null;   // Null: unknown (or the NULL literal)
    int precision = 0;
    int scale = 0;
    int size = 0;
    bool fixed = false;             // char(n): blank-padded to its length
    bool unicode = false;           // nchar, nvarchar, ntext, N'...': two bytes a character
    bool atRestNumber = false;      // a decimal column of an older set: its values kept as doubles, not as texts
    char dateForm = 0;              // a datetime written 'd' date or 't' time: no number converts to or from it
    char money = 0;                 // a decimal(19,4) or (10,4) written 'm' money or 's' smallmoney: held within that type's range
    bool known() const { return type != SqlType::Null; }
    bool numeric() const { return type == SqlType::Integer || type == SqlType::Bit || type == SqlType::Decimal || type == SqlType::Float; }
};

TypeInfo typeFromRef(const TypeRef& ref);
TypeInfo typeFromDecl(const QString& declaredType);
// Declared type text for a column of that type in a CREATE TABLE (SQLite keeps it verbatim).
QString declFromType(const TypeInfo& t);
// The declaration a table column of that type gets: decimals are kept as exact
// canonical texts ("decimal text(28,8) COLLATE DECIMAL"), compared by value.
QString storageDecl(const TypeInfo& t);
// Refuses a decimal precision above 38 (2750) or a scale above the precision (192);
// position is the column or parameter number the message names.
void checkDecimalType(const TypeRef& ref, int position);

struct TableColumn {
    QString name;
    TypeInfo type;
    bool notNull = false;
    bool identity = false;
    qint64 identitySeed = 1;
    qint64 identityStep = 1;
};

struct TableInfo {
    bool exists = false;
    bool temp = false;
    bool view = false;
    QString name;
    QList<TableColumn> columns;
    int identityColumn = -1;
    int indexOf(const QString& column) const;
};

struct Variable {
    TypeInfo type;
    QVariant value;   // as SQLite holds it: null, qlonglong, double, QString, QByteArray
};

// Error raised while translating or running one statement.
struct StatementError {
    SqlError error;
};
[[noreturn]] void raise(int number, const QString& message);

// What the translator needs from the session.
struct TranslationContext {
    std::function<TableInfo(const QString& name)> table;            // catalog look-up (name without schema)
    std::function<const Variable*(const QString& name)> variable;   // @name, lower-case; null when undeclared
    std::function<QVariant(const QString& name)> system;            // @@name, lower-case
    // the table whose identity column takes explicit values (set identity_insert T on); empty: none
    std::function<QString()> identityInsert;
    // set xact_abort on: a failing write rolls back the whole transaction
    std::function<bool()> xactAbort;
};

struct OutputColumn {
    QString name;
    TypeInfo type;
    bool stored = false;   // a column of a table as stored (its affinity and collation reach SQLite)
};

// Where a parameter's value comes from, so a translation can serve every
// statement of the same shape.
struct ParamSource {
    enum Kind { Literal, Variable, System } kind = Literal;
    int index = 0;      // literal: its position in the statement's literals
    QString name;       // variable or system variable
};

struct Translated {
    QString sql;
    QList<QVariant> params;
    QList<ParamSource> sources;    // one per parameter
    bool cacheable = true;         // false when a literal's value went into the SQL text
    QList<OutputColumn> columns;   // result columns of a query; empty when not known
    bool columnsKnown = false;
};

class Translator {
public:
    explicit Translator(const TranslationContext& ctx) : m_ctx(ctx) {}

    // SELECT (into and assignments stripped by the caller as needed)
    Translated query(const Select& select);
    // A scalar expression as "SELECT expr" (conditions give 1/0)
    Translated scalar(const ExprP& e, bool condition, TypeInfo* type = nullptr);
    Translated insert(const Stmt& s);
    Translated update(const Stmt& s);
    Translated remove(const Stmt& s);
    QStringList createTable(const Stmt& s);
    QString createIndex(const Stmt& s);
    QString createView(const Stmt& s);
    // CREATE TABLE for a SELECT ... INTO target with the given columns
    QString createTableFor(const QString& name, const QList<OutputColumn>& cols);
    QString defaultExpression(const ExprP& e);

    // The statement's literals, so their parameters can be traced back to them.
    void setLiterals(const QList<ExprP>& literals);
    // A literal's value as its parameter carries it.
    static QVariant literalValue(const Expr& e);

    static QString quote(const QString& name);
    // The last part, system tables mapped; SQLite's own tables, pragmas and
    // table-valued functions are unknown objects (208).
    static QString tableName(const QStringList& parts);
    // A text given a binary variable or column without a cast or convert: the server
    // makes no such conversion by itself (257, found as the batch compiles).
    static void refuseImplicitBinary(const TypeInfo& from, const TypeInfo& to);

private:
    QString insertSharedValues(const Select& select, const TableInfo& info, const QList<int>& targets, const QString& head);
    struct Source {
        QString alias;
        QString table;
        QList<OutputColumn> cols;
        bool known = false;
    };
    struct Scope {
        QList<Source> sources;
        const Scope* parent = nullptr;
        const QList<OutputColumn>* outputs = nullptr;
    };

    QString selectSql(const Select& s, const Scope* parent, QList<OutputColumn>* cols, bool* colsKnown);
    QString branchSql(const Select& s, const Scope* parent, QList<OutputColumn>* cols, bool* colsKnown, bool withOrder);
    // A scalar subquery as a value: more than one row is error 512, as the server
    // answers it, never the first row taken.
    QString scalarSubquery(const Select& s, const Scope& scope, TypeInfo& type);
    QString fromSql(const TableRefP& t, Scope& scope);
    QString expr(const ExprP& e, const Scope& scope, TypeInfo& type);
    QString cond(const ExprP& e, const Scope& scope);
    QString func(const Expr& e, const Scope& scope, TypeInfo& type);
    // A conversion the server does not make at all (529): a binary value to a float, a
    // date or time to or from a number.
    static void refuseConversion(const TypeInfo& from, const TypeInfo& to, const QString& toName);
    // A value of type from taken as type to where no conversion is written (isnull's
    // second argument, a case's results, coalesce's arguments): a number and a date, a
    // time or a datetime2 never convert to each other, 206.
    static void refuseImplicitDate(const TypeInfo& from, const TypeInfo& to);
    // attempt: try_cast's conversion, NULL for a value that does not convert
    QString cast(const QString& sql, const TypeInfo& from, const TypeInfo& to, const QString& style, bool attempt = false);
    QString comparison(const QString& op, const ExprP& a, const ExprP& b, const Scope& scope);
    // Two translated operands compared as SQL Server compares them: a text met with a
    // number as that number, decimals by value, a text met with a date as a date, texts
    // under the set's collation.
    QString compared(const QString& op, QString sa, TypeInfo ta, const ExprP& a, QString sb, TypeInfo tb, const ExprP& b,
                     const Scope& scope);
    // A text as the account set compares texts, case and trailing blanks ignored: a
    // column brings its own collation (KV for texts, DECIMAL for decimals, and a
    // derived table's computed items take it here); any other text, or a value of
    // no known type, is given KV.
    QString collated(const QString& sql, const TypeInfo& t, const ExprP& e) const;
    // A text among values compared with a number is read as that number, as SQL
    // Server converts a varchar to the number type it meets: the type the texts of
    // such operands take (unknown when none is a text, or none a number).
    static TypeInfo numberMet(const QList<TypeInfo>& types);
    // The type of a value that is one of two (a case's results, coalesce's arguments,
    // a union's branches): of two numbers the one of higher precedence, as wide as
    // both (an int met with a bigint is a bigint, a bit met with an int an int, a
    // decimal holds the other's whole digits and scale); two texts the longer; else
    // the first known one's.
    static TypeInfo resultMet(const TypeInfo& a, const TypeInfo& b);
    // The type of a union's column met with a further branch's: a date over a number
    // or a text, a number over a text (which is then read as that number); else as
    // resultMet meets them.
    static TypeInfo branchesMet(const TypeInfo& a, const TypeInfo& b);
    // The kinds branchesMet ranks: a date 2, a number 1, a text (or anything else) 0.
    static int kindRank(const TypeInfo& t);
    // A value as the type of higher precedence it meets (isnull's second argument
    // as its first's type): a text met with a number or a date is read as that, as a
    // union's branch is (the conversion's error where it is none); any other value,
    // and a value of the higher kind, as it is.
    static QString valueMet(const QString& sql, const TypeInfo& from, const TypeInfo& to);
    // A branch's value as its union's column holds it; the same text where it needs
    // no conversion (a smaller int in a bigint column, a text in a longer text's, a
    // decimal of the column's scale). A value held by SQLite as a number (a decimal
    // literal, an older set's figure: `atRestNumber`) or one the union compares
    // (`number`) is made the column's text whatever its type.
    static QString branchValue(const QString& sql, const TypeInfo& from, const TypeInfo& to, bool number = false);
    // A union's branch whose values are not all held as their columns' types, wrapped
    // so that they are (unchanged when they are); a column so converted is no longer
    // a stored column's. numbers: the branch's columns the union compares.
    static QString unionBranch(const QString& sql, const QList<OutputColumn>& own, const QList<bool>& numbers,
                               QList<OutputColumn>& merged);
    // The operand as that number when it is a text ('abc' is the conversion error);
    // its type becomes the number's.
    static QString asNumber(const QString& sql, TypeInfo& t, const TypeInfo& number);
    QString arithmetic(const QString& op, const ExprP& a, const ExprP& b, const Scope& scope, TypeInfo& type);
    // head + (a op b) + tail: an operation whose result a function checks (kv_float);
    // an operand that is such a check of the same kind joins the chain inside. Whole
    // numbers (head kv_toint) are reckoned by kv_intchain, which checks every step.
    QString checkedChain(const QString& head, const QString& tail, const QString& a, const QString& op, const QString& b);
    QString convertFor(const QString& sql, const TypeInfo& from, const TypeInfo& target, const QString& column = QString());
    TypeInfo columnType(const QStringList& parts, const Scope& scope, bool* found = nullptr, bool* stored = nullptr) const;
    bool storedColumn(const ExprP& e, const Scope& scope) const;
    QString decimalComparison(const QString& op, const QString& sa, const QString& sb, bool storedA, bool storedB);
    QString decimalKey(const QString& sql) const;
    QString param(const QVariant& v, const ParamSource& source = ParamSource{ParamSource::Literal, -1, QString()});
    Translated finish(Translated out) const;
    QString literal(const Expr& e, TypeInfo& type);
    QString topSql(const ExprP& top, const Scope& scope, bool percent = false);
    Source namedSource(const QStringList& name, const QString& alias);
    // A table with its stored columns as a source known to the scope.
    static Source tableSource(const TableInfo& info);
    const Source* targetSource(const QString& target, const Scope& scope);
    // The column of the table an update's assignment sets (102, 207 raised).
    int assignedColumn(const Assignment& a, const TableInfo& info);
    // The value an assignment stores in column ci; a compound one ("+=")
    // works on the column named by `column`.
    QString assignedValue(const Assignment& a, const QStringList& column, const TableInfo& info, int ci,
                          const Scope& scope);
    // The WHERE clause of a single-table update or delete: `where` itself, or
    // with a `limit` the first rows of the table that meet it (by rowid).
    static QString rowsSql(const QString& table, const QString& where, const QString& limit);
    // The one table of an update or delete without FROM, the scope's source
    // (208 when there is none).
    TableInfo singleTable(const Stmt& s, const QString& target, Scope& scope);
    // The WHERE and LIMIT of an update's or delete's select over its FROM list.
    QString joinedRowsSql(const Stmt& s, const Scope& scope);

    const TranslationContext& m_ctx;
    QList<QVariant> m_params;
    QHash<QString, int> m_varIndex;
    bool m_inlineOnly = false;
    // set by scalarSubquery: the next branch translated names its first column "kv one"
    // where it has no name, so the rows it gives can be counted around it
    bool m_nameFirstColumn = false;
    QList<ParamSource> m_sources;
    QHash<const Expr*, int> m_literalIndex;
    bool m_cacheable = true;
    int m_depth = 0;   // nesting of the expression being translated
    QHash<QString, QPair<QString, QString>> m_checked;   // checked operation -> its kind, the chain inside
    // a chain of whole-number + - * (kv_intchain) -> its precision and operators, and its operands
    QHash<QString, QPair<QString, QStringList>> m_intChains;
};

} // namespace kvtsql
