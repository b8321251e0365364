// The write lock a connection's transaction holds on its account-set file: one
// object per connection, the only place that decides when the lock is taken.
//
// SQLite lets one connection of all programs write to a file at a time, and a
// transaction that has begun reading the file can no longer wait for that lock:
// once another program commits, its view is outdated and SQLite refuses the
// write at once. So a transaction (`begin tran`) takes the write lock before it
// first reads or writes the file, and holds it to its outermost commit or
// rollback; anything that opens a view of the file counts, the catalog of the
// file's tables included (the translator reads it, while a batch is compiled too:
// a lock time-out there ends the batch before any of it runs). Work
// tables (`#name`) and tempdb's catalog are the connection's own: using them
// takes nothing, so a run filling its work tables in a transaction keeps others
// free to save.
//
//   None     no transaction: each statement takes what it needs for its own
//            duration (a write waits for the lock up to the lock time-out, 1222);
//   Pending  a transaction that has not yet touched the file (read-write
//            connections only: a read-only one takes no lock);
//   Held     the transaction holds the write lock until it ends.
//
// Taking the lock waits in SQLite's busy handler up to the lock time-out, then
// answers 1222 with the transaction still open and Pending. Because nothing of
// the file has been read before, every wait either gets its turn or ends so.
#pragma once

namespace kvtsql {

class TransactionLock {
public:
    enum class State { None, Pending, Held };

    State state() const { return m_state; }

    // The outermost `begin tran`: a connection that may write must take the lock
    // before its transaction touches the file.
    void begin(bool mayWrite) { m_state = mayWrite ? State::Pending : State::None; }
    // The outermost commit or rollback, or the transaction ended by a failure.
    void end() { m_state = State::None; }

    // Whether a statement must take the lock before it runs: it reads or writes
    // the file's tables (or calls a function that looks into the file's catalog).
    bool beforeStatement(bool touchesFile) const { return m_state == State::Pending && touchesFile; }
    // Whether reading a table's catalog must take the lock first: the file's
    // catalog in a Pending transaction; a work table's never.
    bool beforeCatalogRead(bool workTable) const { return m_state == State::Pending && !workTable; }

    void taken() { m_state = State::Held; }

private:
    State m_state = State::None;
};

} // namespace kvtsql
