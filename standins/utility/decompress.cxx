// The compressed part of scenery files: a zlib stream (RFC 1950), so that any
// zlib can make fixtures.
#include <zlib.h>

#include <climits>

#include "standins/utility/control.h"
#include "standins/utility/utility_state.hxx"

namespace {

int inflate_exactly(const void* source, DWORD source_length, void* destination, DWORD destination_length) {
    if (!source || (!destination && destination_length) || destination_length > INT_MAX) return -1;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return -1;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = source_length;
    Bytef spare;  // zlib wants a non-null output pointer even for no room
    stream.next_out = destination ? static_cast<Bytef*>(destination) : &spare;
    stream.avail_out = destination_length;
    int status = inflate(&stream, Z_FINISH);
    int produced = static_cast<int>(stream.total_out);
    // Only a complete stream that fits and is not followed by other bytes counts.
    bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? produced : -1;
}

}  // namespace

UTILITY_FUNCTION int UTILITY_CALL decompress_method_2(const void* source, DWORD source_length, void* destination,
                                                      DWORD destination_length) {
    int produced = inflate_exactly(source, source_length, destination, destination_length);
    utility::call_log().addf("decompress_method_2(%lu, %lu) = %d", static_cast<unsigned long>(source_length),
                             static_cast<unsigned long>(destination_length), produced);
    return produced;
}

UTILITY_FUNCTION int UTILITY_CALL standin_utility_compress(const void* source, DWORD length, void* destination,
                                                          DWORD capacity) {
    if (!source || !destination) return -1;
    uLongf size = capacity;
    if (compress2(static_cast<Bytef*>(destination), &size, static_cast<const Bytef*>(source), length,
                  Z_BEST_COMPRESSION) != Z_OK)
        return -1;
    return static_cast<int>(size);
}
