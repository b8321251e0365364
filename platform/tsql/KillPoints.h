// Points of the file layer where a test ends the program at once (SIGKILL), as a
// kill or a power cut at that very moment would. Only code linked with the engine
// sets them (the tests' own programs, from their command line); the engine reads
// no environment nor any setting of its users for them.
#pragma once

namespace kvtsql {

enum class KillPoint {
    AfterLogMark,            // the file marked with a new generation of its log, the log's header not out yet
    WritingBack,             // a page of the log written back into its file
    TakingLogAfterRemoving,  // a log brought in from another disk: the kept log removed, its copy beside
                             // the set not named the set's log yet
};

// Ends the program the n-th time from now it reaches point; n = 0 never (as at start).
void killAt(KillPoint point, int n);

// The file layer at point: ends the program when this is the time set.
void reached(KillPoint point);

} // namespace kvtsql
