#include "standins/support/sim_events.hxx"

#include "standins/support/library_exports.hxx"

namespace standin {

void run_chain(int chain, unsigned code, void* pointer) {
    using ChainExecute = unsigned long(__stdcall*)(int, unsigned, void*);
    if (auto execute = library_function<ChainExecute>("chain_execute", 12)) execute(chain, code, pointer);
}

}  // namespace standin
