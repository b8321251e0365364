// Values: stored values as the caller receives them, result sets with typed
// columns, a value as a variable of a type holds it, expressions evaluated.
#include "EngineImpl.h"
#include "TranslatorTypes.h"

#include <QRegularExpression>

#include <cstring>
#include <vector>

namespace kvtsql {

namespace {

// The longest stored text a select's column keeps to give its value again to
// the next rows that store the same text.
constexpr int kRepeatedText = 48;

} // namespace

QVariant Connection::Impl::toApi(const QVariant& raw, const ColumnInfo& c)
{
    if (raw.isNull()) return QVariant();
    const int t = raw.typeId();
    switch (c.type) {
    case SqlType::Integer:
        if (t == QMetaType::LongLong) return raw;
        if (t == QMetaType::Double) {
            const double d = std::trunc(raw.toDouble());
            return std::fabs(d) < 9.2e18 ? QVariant(qlonglong(d)) : raw;
        }
        {
            bool ok = false;
            qlonglong v = raw.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(v) : raw;
        }
    case SqlType::Bit:
        if (t == QMetaType::QString) {
            QString s = raw.toString().trimmed();
            if (s.compare("true", Qt::CaseInsensitive) == 0) return qlonglong(1);
            if (s.compare("false", Qt::CaseInsensitive) == 0) return qlonglong(0);
        }
        return qlonglong(raw.toDouble() != 0 ? 1 : 0);
    case SqlType::Float: return raw.toDouble();
    case SqlType::Decimal:
        // a stored text that is no number, or too large for its type, is the
        // conversion's error as the server would have raised it
        try {
            return formatDecimal(raw, c.scale);
        } catch (const kvdec::DecimalError& e) {
            raise(e.number(), QString::fromUtf8(e.what()));
        }
    case SqlType::DateTime: {
        if (t == QMetaType::QString) {
            QDateTime d;
            if (parseDateText(raw.toString(), d)) return QDateTime(d.date(), d.time());
        }
        return raw;
    }
    case SqlType::Text:
        if (t == QMetaType::LongLong) return QString::number(raw.toLongLong());
        if (t == QMetaType::Double) return QString::number(raw.toDouble(), 'g', 15);
        if (t == QMetaType::QByteArray) return QString::fromUtf8(raw.toByteArray());
        return raw;
    case SqlType::Binary: return raw.toByteArray();
    case SqlType::Null: return raw;
    }
    return raw;
}

ColumnInfo Connection::Impl::columnInfo(const QString& name, const TypeInfo& t)
{
    ColumnInfo c;
    c.name = name;
    c.type = t.type;
    c.precision = t.precision;
    // the seconds' decimals a datetime2 or a time writes are no scale a caller reads
    c.scale = t.type == SqlType::DateTime ? 0 : t.scale;
    c.size = t.size;
    return c;
}

ResultSet Connection::Impl::makeResult(const Rows& r, const Translated& tr)
{
    ResultSet rs;
    const int n = r.names.size();
    for (int i = 0; i < n; ++i) {
        TypeInfo t;
        if (tr.columnsKnown && tr.columns.size() == n) t = tr.columns[i].type;
        if (!t.known() && !r.declTypes[i].isEmpty()) t = typeFromDecl(r.declTypes[i]);
        if (!t.known()) {
            for (const auto& row : r.rows) {
                const QVariant& v = row[i];
                if (v.isNull()) continue;
                if (v.typeId() == QMetaType::LongLong) t.type = SqlType::Integer;
                else if (v.typeId() == QMetaType::Double) t.type = SqlType::Float;
                else if (v.typeId() == QMetaType::QByteArray) t.type = SqlType::Binary;
                else t.type = SqlType::Text;
                break;
            }
            if (!t.known()) t.type = SqlType::Text;
        }
        rs.columns << columnInfo(r.names[i], t);
    }
    rs.rows.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        QList<QVariant> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) out << toApi(row[i], rs.columns[i]);
        rs.rows.append(out);
    }
    return rs;
}

QVariant Connection::Impl::storedValue(sqlite3_value* v, int kind)
{
    switch (kind) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB: return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default: return QVariant();
    }
}

QVariant Connection::Impl::apiValue(sqlite3_value* v, const ColumnInfo& c)
{
    const int kind = sqlite3_value_type(v);
    if (kind == SQLITE_NULL) return QVariant();
    switch (c.type) {
    case SqlType::Integer:
        if (kind == SQLITE_INTEGER) return qlonglong(sqlite3_value_int64(v));
        break;
    case SqlType::Text:
        if (kind == SQLITE_TEXT)
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        break;
    case SqlType::Decimal:
        if (kind == SQLITE_TEXT) {
            QString f;
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            if (formatPlainDecimal(text, sqlite3_value_bytes(v), c.scale, f)) return f;
        }
        break;
    case SqlType::DateTime:
        if (kind == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const int size = sqlite3_value_bytes(v);
            if (size > 64) break;
            const QByteArray key = QByteArray::fromRawData(text, size);
            const auto it = dateValues.constFind(key);
            if (it != dateValues.constEnd()) return *it;
            QVariant value = toApi(storedValue(v, kind), c);
            if (dateValues.size() >= 4096) dateValues.clear();
            dateValues.insert(QByteArray(text, size), value);
            return value;
        }
        break;
    default: break;
    }
    return toApi(storedValue(v, kind), c);
}

ResultSet Connection::Impl::queryResult(const Translated& q)
{
    sqlite3_stmt* st = prepare(q.sql, q.params);
    const int n = sqlite3_column_count(st);
    ResultSet rs;
    for (int i = 0; i < n; ++i) {
        TypeInfo t;
        if (q.columnsKnown && q.columns.size() == n) t = q.columns[i].type;
        if (!t.known()) {
            const char* d = sqlite3_column_decltype(st, i);
            if (d && *d) t = typeFromDecl(QString::fromUtf8(d));
        }
        if (!t.known()) {
            release(st);
            return makeResult(fetch(q.sql, q.params), q);
        }
        rs.columns << columnInfo(QString::fromUtf8(sqlite3_column_name(st, i)), t);
    }
    // Neighbouring rows repeat values (an item's code, a kind of bill, a zero
    // quantity): a text or decimal whose stored text is the one the column
    // had in a row before shares that row's value instead of being made anew.
    struct Repeated {
        int size = -1;
        char text[kRepeatedText];
        QVariant value;
    };
    std::vector<Repeated> before(static_cast<size_t>(n));
    int rc = SQLITE_OK;
    // a value that does not read as its column's type ends the statement with its error,
    // the statement reset so that no read stays open
    try {
        for (bool first = true; (rc = stepStatement(st, first)) == SQLITE_ROW; first = false) {
            QList<QVariant> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                const ColumnInfo& c = rs.columns[i];
                sqlite3_value* v = sqlite3_column_value(st, i);
                const int kind = sqlite3_value_type(v);
                // the common values made in the row's own place
                if (kind == SQLITE_NULL) {
                    row.emplaceBack();
                    continue;
                }
                if (kind == SQLITE_INTEGER && (c.type == SqlType::Integer || c.type == SqlType::Bit)) {
                    const qlonglong whole = sqlite3_value_int64(v);
                    row.emplaceBack(c.type == SqlType::Bit ? qlonglong(whole != 0) : whole);
                    continue;
                }
                if (kind == SQLITE_FLOAT && c.type == SqlType::Float) {
                    row.emplaceBack(sqlite3_value_double(v));
                    continue;
                }
                if (kind != SQLITE_TEXT || (c.type != SqlType::Text && c.type != SqlType::Decimal)) {
                    row.append(apiValue(v, c));
                    continue;
                }
                const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int size = sqlite3_value_bytes(v);
                Repeated& r = before[size_t(i)];
                if (size == r.size && std::memcmp(text, r.text, size_t(size)) == 0) {
                    row.append(r.value);
                    continue;
                }
                QVariant value = apiValue(v, c);
                if (size <= kRepeatedText) {
                    std::memcpy(r.text, text, size_t(size));
                    r.size = size;
                    r.value = value;
                }
                row.append(std::move(value));
            }
            rs.rows.append(std::move(row));
        }
    } catch (const StatementError&) {
        release(st);
        throw;
    }
    finishSteps(st, rc);
    return rs;
}

QVariant Connection::Impl::coerce(const QVariant& raw, const TypeInfo& t, const TypeInfo& from)
{
    if (raw.isNull()) return QVariant();
    const int rt = raw.typeId();
    const bool varchar = from.type == SqlType::Text;
    const QString source = from.type == SqlType::Text && from.unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar");
    switch (t.type) {
    case SqlType::Integer: {
        qlonglong v = 0;
        if (rt == QMetaType::LongLong) {
            v = raw.toLongLong();
        } else if (rt == QMetaType::QByteArray) {
            // a binary value's bytes, read as the server reads them
            const QByteArray bytes = raw.toByteArray();
            return qlonglong(integerOfBytes(bytes.constData(), bytes.size(), t.precision > 0 ? t.precision : 10));
        } else if (rt == QMetaType::Double) {
            const double d = std::trunc(raw.toDouble());
            if (!(std::fabs(d) < 9.2e18)) raise(8115, integerOverflowMessage(t.precision));
            v = qlonglong(d);
        } else {
            bool ok = false;
            QString s = raw.toString().trimmed();
            const int dot = s.indexOf(u'.');
            v = s.toLongLong(&ok);
            if (!ok && dot >= 0) {
                // a decimal's text: its whole part
                const QString whole = s.left(dot);
                bool digits = true;
                for (int i = dot + 1; i < s.size(); ++i) digits = digits && s[i].isDigit();
                if (digits) v = whole == u'-' || whole.isEmpty() ? 0 : whole.toLongLong(&ok);
            }
            // a text of digits beyond the type is refused as a cast of it is (244, 248)
            int number = 0;
            QString message;
            if (varchar && integerTextOverflow(raw.toString(), t.precision, source, number, message)) raise(number, message);
            if (!ok && !blankOrSign(s)) {
                // a whole number's digits beyond 64 bits (a decimal) overflow the type
                static const QRegularExpression decimalDigits(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]*)?$"));
                if (!varchar && decimalDigits.match(s).hasMatch())
                    raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                                    .arg(integerTypeName(t.precision)));
                raise(245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                               .arg(source, raw.toString(), integerTypeName(t.precision)));
            }
        }
        // each integer type holds its own range, checked as columns and expressions check it
        int number = 0;
        QString message;
        if (integerOutOfRange(v, t.precision, number, message)) raise(number, message);
        return v;
    }
    case SqlType::Bit:
        if (rt == QMetaType::QString) {
            // read as a bit column reads it: a text that is no bit is refused, not 0
            int bit = 0;
            if (!bitOfText(raw.toString(), bit))
                raise(245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type bit.").arg(source, raw.toString()));
            return qlonglong(bit);
        }
        return qlonglong(raw.toDouble() != 0 ? 1 : 0);
    case SqlType::Decimal: {
        // exact: the value brought to the variable's precision and scale
        // money is read as a decimal of its scale, then held to its own range
        const int p = t.money ? 38 : std::clamp(t.precision > 0 ? t.precision : 18, 1, 38), sc = std::clamp(t.scale, 0, p);
        try {
            kvdec::Decimal d;
            if (rt == QMetaType::LongLong || rt == QMetaType::Int) d = kvdec::Decimal::fromInt(raw.toLongLong(), p, sc);
            else if (rt == QMetaType::Double) d = kvdec::Decimal::fromDouble(raw.toDouble(), p, sc);
            else if (varchar) d = kvdec::Decimal::fromText((t.money ? moneyText(raw.toString()) : raw.toString()).toStdString(), p, sc);
            else d = kvdec::Decimal::parse(raw.toString().toStdString(), p, sc);
            if (t.money && beyondMoney(d, t.money)) raise(8115, moneyOverflowMessage(t.money));
            return QString::fromStdString(d.toString());
        } catch (const kvdec::DecimalError& e) {
            // a text that is no money is refused as money refuses it; an nvarchar that
            // is no decimal is named as one
            if (varchar && t.money && e.number() == 8114) raise(moneySyntaxNumber(t.money), moneySyntaxMessage(t.money));
            if (varchar && e.number() == 8114) raise(8114, QStringLiteral("Error converting data type %1 to numeric.").arg(source));
            raise(e.number(), QString::fromUtf8(e.what()));
        }
    }
    case SqlType::Float: {
        // a text is read as the server reads it: one that is no number is the conversion
        // error, not 0 (a date's own text is left to its number as before)
        if (rt != QMetaType::QString || from.type == SqlType::DateTime) return raw.toDouble();
        double v = 0;
        if (!floatOfText(raw.toString(), v)) raise(8114, QStringLiteral("Error converting data type %1 to float.").arg(source));
        if (std::isinf(v)) raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type float."));
        return v;
    }
    case SqlType::DateTime: {
        if (rt == QMetaType::QString) {
            QDateTime d;
            bool outOfRange = false;
            if (!parseDateText(raw.toString(), d, &outOfRange)) {
                // a date written out of range is told apart for a datetime, as the server does
                if (outOfRange && !t.dateForm)
                    raise(242, outOfRangeDateMessage(t.precision == 1 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime"), source));
                raise(241, QStringLiteral("Conversion failed when converting date and/or time from character string."));
            }
            // a datetime or smalldatetime holds no value its rounding takes beyond its range
            if (!t.dateForm && (t.precision == 1 ? beyondSmallDateTime(d) : beyondDateTime(d)))
                raise(242, outOfRangeDateMessage(t.precision == 1 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime"), source));
            // a date holds its day alone, a time its time of day alone
            if (t.dateForm == 'd') return canonicalDateTime(QDateTime(d.date(), QTime(0, 0), Qt::UTC));
            if (t.dateForm == 't') return canonicalDateTime(QDateTime(QDate(1900, 1, 1), d.time(), Qt::UTC));
            return canonicalDateTime(t.precision == 1 ? roundToMinute(d) : d);
        }
        if (rt == QMetaType::QDateTime && t.dateForm == 'd')
            return canonicalDateTime(QDateTime(raw.toDateTime().date(), QTime(0, 0), Qt::UTC));
        if (rt == QMetaType::QDateTime && t.dateForm == 't')
            return canonicalDateTime(QDateTime(QDate(1900, 1, 1), raw.toDateTime().time(), Qt::UTC));
        if (rt == QMetaType::LongLong || rt == QMetaType::Double) {
            double v = raw.toDouble();
            if (!(std::fabs(v) < 3e6))
                raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."));
            double days = std::floor(v);
            QDateTime d = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)
                              .addDays(qint64(days))
                              .addMSecs(qint64(std::llround((v - days) * 86400000.0)));
            return canonicalDateTime(t.precision == 1 ? roundToMinute(d) : d);
        }
        return raw;
    }
    case SqlType::Text: {
        QString s;
        // a float is written as the server writes it; a decimal SQLite holds as a
        // double (a literal) keeps its digits
        if (from.type == SqlType::Float && (rt == QMetaType::Double || rt == QMetaType::LongLong)) {
            s = floatText(raw.toDouble());
            // a float's text too long for the variable is an overflow, not a cut number
            if (t.size > 0 && s.size() > t.size)
                raise(232, floatOverflowMessage(QString(t.unicode ? "n" : "") + (t.fixed ? "char" : "varchar"), raw.toDouble()));
        }
        // money in two decimals, rounded
        else if (from.type == SqlType::Decimal && from.money) s = formatDecimal(raw, 2);
        else if (rt == QMetaType::LongLong) s = QString::number(raw.toLongLong());
        else if (rt == QMetaType::Double) s = QString::number(raw.toDouble(), 'g', 15);
        else s = raw.toString();
        if (t.size > 0 && s.size() > t.size) {
            // a number is never cut: a whole number is '*' (an overflow in an nvarchar),
            // a decimal or money an error, as a cast makes them
            const QString type = QString(t.unicode ? "n" : "") + (t.fixed ? "char" : "varchar");
            if (from.type == SqlType::Integer && !t.unicode) s = QStringLiteral("*");
            else if (from.type == SqlType::Decimal && from.money)
                raise(234, QStringLiteral("There is insufficient result space to convert a money value to %1.").arg(type));
            else if (from.type == SqlType::Decimal || from.type == SqlType::Integer)
                raise(8115, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                                .arg(from.type == SqlType::Decimal ? QStringLiteral("numeric") : QStringLiteral("expression"), type));
            else s.truncate(t.size);
        }
        if (t.fixed && s.size() < t.size) s = s.leftJustified(t.size, u' ');
        return s;
    }
    case SqlType::Binary:
        // a whole number is made the variable's bytes as a cast makes it
        if (binaryWidth(from) && (rt == QMetaType::LongLong || rt == QMetaType::Int))
            return binaryOf(integerBytes(raw.toLongLong(), binaryWidth(from)), t.size, t.fixed, true);
        // a binary value is padded to a binary's length and cut to the variable's, as a cast
        if (rt == QMetaType::QByteArray) return binaryOf(raw.toByteArray(), t.size, t.fixed, false);
        return raw.toByteArray();
    case SqlType::Null: return raw;
    }
    return raw;
}

QVariant Connection::Impl::evaluate(const ExprP& e, TypeInfo* type)
{
    Translator tr(ctx);
    TypeInfo t;
    Translated q = tr.scalar(e, false, &t);
    Rows r = fetch(q.sql, q.params);
    if (type) *type = t;
    return r.rows.isEmpty() ? QVariant() : r.rows[0][0];
}

bool Connection::Impl::condition(const ExprP& e)
{
    Translator tr(ctx);
    Translated q = tr.scalar(e, true);
    Rows r = fetch(q.sql, q.params);
    return !r.rows.isEmpty() && r.rows[0][0].toLongLong() != 0;
}

void Connection::Impl::setVariable(const QString& name, const QVariant& raw, const TypeInfo& from, bool fromCaller)
{
    auto it = frame->vars.find(name);
    if (it == frame->vars.end()) raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name));
    // a decimal may come as a double (a short literal) or as the text SQLite made of
    // one: its digits are the text, as a decimal converts to a varchar
    if (from.type == SqlType::Decimal && it->type.type == SqlType::Text
        && (raw.typeId() == QMetaType::Double
            || (raw.typeId() == QMetaType::QString && raw.toString().contains(u'e', Qt::CaseInsensitive)))) {
        try {
            it->value = coerce(formatDecimal(raw, from.scale), it->type, from);
        } catch (const kvdec::DecimalError& e) {
            raise(e.number(), QString::fromUtf8(e.what()));
        }
        return;
    }
    // a varchar or nvarchar with a point is no whole number: an integer variable given
    // '1.5' is the conversion's error (245), where a decimal (held as such a text) gives
    // its whole part
    if (!fromCaller && it->type.type == SqlType::Integer && from.type == SqlType::Text && raw.typeId() == QMetaType::QString
        && raw.toString().contains(u'.'))
        raise(245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                       .arg(from.unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar"), raw.toString(),
                            integerTypeName(it->type.precision)));
    it->value = coerce(raw, it->type, from);
}

void Connection::Impl::changed(qint64 n)
{
    rowcount = n;
    out->rowsAffected = n;
}

} // namespace kvtsql
