#pragma once
// The program's two web exchanges (connection information at start-up, feedback) wait for
// their answer on the spot.

class QNetworkReply;

// Waits for the reply: windows keep painting, the operator's input stays queued until the
// exchange is over. True when it finished within the time-out without a network error and
// with a 2xx status; a reply still running at the time-out is aborted.
bool AwaitReply(QNetworkReply &reply, int timeoutMs);
