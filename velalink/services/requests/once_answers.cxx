#include "velalink/services/requests/once_answers.hxx"

#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

OnceAnswers::~OnceAnswers() {
    work_forget(this);
    for (PeriodicRequest* request : pending_) delete request;
    pending_.clear();
    Release();
}

void OnceAnswers::Release() {
    if (!holding_) return;
    holding_ = false;
    if (session_) CommServer_ReleaseMessages(session_->connection_index());
}

void OnceAnswers::Give(std::vector<PeriodicRequest*> requests) {
    for (PeriodicRequest* request : requests)
        if (request) pending_.push_back(request);
    RunOwed();
}

void OnceAnswers::RunOwed() {
    {
        WorkTurn turn(session_ ? session_->client_number() : -1, "answers of one request, client");
        if (turn.started()) {
            work_forget(this);
            EngineBusy busy;
            bool first = true;
            while (!pending_.empty()) {
                if (!first && turn.spent()) break;
                // A client that does not read what it was sent gets the rest once it does.
                if (session_ && answers_wait(session_->connection_index())) break;
                first = false;
                PeriodicRequest* request = pending_.front();
                pending_.pop_front();
                request->Evaluate();
                delete request;
            }
        }
        if (pending_.empty()) {
            Release();
        } else {
            work_owed(this);  // the rest when the shares next allow
            if (!holding_ && session_) {
                holding_ = true;
                const int connection = session_->connection_index();
                CommServer_HoldMessages(connection, CommServer_ConnectionGeneration(connection));
            }
        }
    }
    synchronous_block_wait();
}

bool once_answers_pending(ClientSession* session) {
    const ClientRequests* state = session ? client_requests_find(session->client_number()) : nullptr;
    return state && state->registry.AnswersPending();
}

}  // namespace velalink
