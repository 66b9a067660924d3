#include "platform/strings/lead_bytes.hxx"

namespace platform {

LeadBytes::LeadBytes(UINT code_page) {
    CPINFO info;
    if (!GetCPInfo(code_page, &info) || info.MaxCharSize < 2) return;
    for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2) {
        for (unsigned c = info.LeadByte[i]; c <= info.LeadByte[i + 1]; ++c) lead_[c] = true;
        any_ = true;
    }
}

const LeadBytes& LeadBytes::process() {
    static const LeadBytes ansi(CP_ACP);
    return ansi;
}

}  // namespace platform
