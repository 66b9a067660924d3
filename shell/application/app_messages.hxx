// The private window messages and commands the application functions post to the main window.
#pragma once

#include <windows.h>

namespace shell {

constexpr UINT WM_SIM_PRETRANSLATE = 0x464;
constexpr UINT WM_SIM_STARTED = 0x46B;
constexpr UINT WM_SIM_EVENT = 0x480;

constexpr DWORD kCommandCloseRequest = 4362;

// The payload of WM_SIM_EVENT: allocated by the poster, kept in the library's table of
// posted events under the id the message carries, freed by the main window after
// the host has seen it.
struct ApplicationEventRecord {
    DWORD command;
    DWORD source_type;
    void* data;
};
static_assert(sizeof(ApplicationEventRecord) == 12);

// The record of the event the library posted with this id, out of the table; null
// for an id it never posted (a message from anyone else) or one already taken.
ApplicationEventRecord* application_event_take(WPARAM id);
// Hands a taken record to the host and frees it: the host's answer.
DWORD application_event_deliver(ApplicationEventRecord* record, DWORD parameter);
// Frees the records of events posted and never delivered (the main window went).
void application_events_discard();

}  // namespace shell
