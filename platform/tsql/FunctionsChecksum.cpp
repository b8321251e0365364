// binary_checksum and checksum_agg as SQLite functions: a 32-bit hash of a
// row's values and an order-free combination of such hashes over a group, as
// SQL Server gives them to tell whether rows changed since they were read.
#include "Functions.h"
#include "FunctionsSqlite.h"

namespace kvtsql {

using namespace sqlfn;

namespace {

// FNV-1a over each value's type and bytes: a null, an empty text and a zero
// differ, and so do the same values in other columns.
quint32 mix(quint32 h, const unsigned char* bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

void fnBinaryChecksum(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    quint32 h = 2166136261u;
    for (int i = 0; i < argc; ++i) {
        const unsigned char tag = static_cast<unsigned char>(sqlite3_value_type(argv[i]));
        h = mix(h, &tag, 1);
        switch (tag) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_value_int64(argv[i]);
            h = mix(h, reinterpret_cast<const unsigned char*>(&v), sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_value_double(argv[i]);
            h = mix(h, reinterpret_cast<const unsigned char*>(&v), sizeof v);
            break;
        }
        default: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(argv[i]));
            const int size = sqlite3_value_bytes(argv[i]);
            h = mix(h, reinterpret_cast<const unsigned char*>(&size), sizeof size);
            if (bytes)
                h = mix(h, bytes, size);
        }
        }
    }
    sqlite3_result_int64(ctx, qint32(h));
}

struct ChecksumAgg {
    quint32 value = 0;
    bool any = false;
};

void checksumAggStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<ChecksumAgg*>(sqlite3_aggregate_context(ctx, sizeof(ChecksumAgg)));
    if (!s || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    s->value ^= quint32(sqlite3_value_int64(argv[0]));
    s->any = true;
}

void checksumAggFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<ChecksumAgg*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, qint32(s->value));
}

} // namespace

void registerChecksumFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "kv_binary_checksum", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, guarded<fnBinaryChecksum>,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kv_checksum_agg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               guarded<checksumAggStep>, guardedFinal<checksumAggFinal>, nullptr);
}

} // namespace kvtsql
