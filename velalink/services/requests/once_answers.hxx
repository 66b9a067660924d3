// The answers of one request that gives many (a search by type: one answer an
// object found), given in order as the work shares allow: a request whose
// answers would hold the main thread past its shares is cut between two answers
// and resumed in later turns. Until its last answer has gone, what its client
// sends meanwhile waits in the hand-over and the session's walks are owed, so
// that the client receives what it would have had every answer been given at
// once, in the same order. Main thread only.
#pragma once

#include <deque>
#include <vector>

#include "velalink/services/requests/request_schedulers.hxx"

namespace velalink {

class OnceAnswers final : public RequestScheduler {
public:
    explicit OnceAnswers(ClientSession* session) : RequestScheduler(session) {}
    ~OnceAnswers() override;  // deletes what waits and ends the client's hold

    // Takes the requests (owning; period once), each answered once, in order: as many now as the shares
    // allow (one at least), the rest in later turns.
    void Give(std::vector<PeriodicRequest*> requests);
    void RunOwed() override;
    bool Pending() const { return !pending_.empty(); }

private:
    void Release();

    std::deque<PeriodicRequest*> pending_;
    bool holding_ = false;  // the client's messages wait
};

// Whether the session has answers of a cut request still to give: its walks wait for them.
bool once_answers_pending(ClientSession* session);

}  // namespace velalink
