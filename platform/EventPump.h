#pragma once
// The one event pump. The system's long operations run on the GUI thread (a zip, a copy, a split
// archive, a folder walk, a wait for a started program); they call pumpEvents() between their
// steps so that windows repaint and a Cancel button can be pressed. The pump also ends a
// scripted run whose question went unanswered: runEnded() then turns true, the operation stops,
// and the program leaves its message loop with UnexpectedQuestionExit.

namespace kvr::platform {

// Handles the pending events. Calls closer together than a few milliseconds return at once,
// so a step per file or per block costs next to nothing. Does nothing without an application
// object.
void pumpEvents();
// Waits the given time while handling events (0: handles the pending events at once and
// returns). Returns early once the run has ended.
void waitPumping(int milliseconds);

// The run was ended: by endRun(), or by a question the script could not answer (noticed by the
// pump). Long operations and waits stop.
bool runEnded();
// Ends the run: the message loop ends at its next turn; before it runs, it returns at once.
void endRun();
// The exit status of an ended run: UnexpectedQuestionExit after an unanswered question, else 0.
int runExitStatus();
// Forgets that the run ended (tests, which run many "runs" in one process).
void resetRun();

} // namespace kvr::platform
