// A session's reply blocks, used again: a periodic answer is built straight into
// a block of the send heap taken from its session's pool, and when the transport
// has written (or dropped) it, the block goes back to that pool instead of the
// heap. In the steady state (every frame the same answers) no reply costs a heap
// call on the main thread nor a free on the send threads.
//
// A block is its answer's size rounded up to 64 bytes; a pool keeps lists of a
// few sizes, a new size taking the list used least lately. What a pool keeps
// unused is at most kReplyPoolIdleBytes and always counted in what the transport holds
// (transport_memory.hxx): idle, a block counts whole; handed to the transport,
// the part beyond the message (which the slot counts) stays counted here. A
// block the bound has no room for goes back to the heap. The session's end
// closes its pool: the idle blocks are let go on a completion thread, the ones still queued or
// in flight when the transport lets them go (and freed by the main thread, see reply_blocks_taker).
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

class ReplyPool;

// What one pool keeps unused at most: a frame of its session's largest periodic answers.
constexpr DWORD kReplyPoolIdleBytes = 128 * 1024;
// The largest block a pool makes (the largest answer of one definition, tags and header, fits);
// a larger message is a plain send block.
constexpr DWORD kReplyPoolLargestBlock = 128 * 1024;

// A new, empty pool (null without memory); main thread.
ReplyPool* reply_pool_make();
// Frees the idle blocks (on a completion thread: no wait of the main thread's) and lets the pool go
// once the transport has given back the rest. Null is allowed.
void reply_pool_close(ReplyPool* pool);
// Waits, a bounded time, until the closes under way are done, then frees what waits (the transport's stop).
void reply_pools_wait_closed();

// Every block a pool makes, and every plain send block the taker's thread takes, comes from a heap of the
// taker's own: no other thread takes its lock, so a take never waits behind a send thread's free. Whoever
// lets such a block go pushes it on a list (no lock); the taker frees them. Main thread, at the transport's start.
void reply_blocks_taker();
// Frees at most `most` of the blocks let go since (each block the taker makes frees a few first, the frame's
// poll more); the number freed. A thread that finds another collecting returns at once. Any thread.
DWORD reply_blocks_collect(DWORD most);
// What the frame's poll frees at most (a few tens of microseconds).
constexpr DWORD kReplyBlocksCollectPerPoll = 256;
// On the taker's thread: frees what waits and gives the taker heap's free pages back to the system.
void reply_blocks_compact();
// The blocks let go and not yet freed (tests).
LONG reply_blocks_waiting_free();

// A send block of at least size bytes (its contents are what an earlier message left: write every byte sent),
// from the pool when it holds one of the size, else from the heap; null pool: a plain send block.
// Null when there is no memory. It goes to the transport with send_reply_block, or back with free_send_block.
void* reply_block_take(ReplyPool* pool, DWORD size);
// Main thread: asks the memory for what the pool's next take reads, in three stages (0, 1, 2, each once the
// lines of the one before came in). Only a hint: nothing changes.
void reply_pool_prefetch(const ReplyPool* pool, int stage);
// The bytes the block may hold.
DWORD reply_block_capacity(const void* block);

// Tests: the pool's idle blocks and their bytes (with their headers).
DWORD reply_pool_idle_blocks(const ReplyPool* pool);
DWORD reply_pool_idle_bytes(const ReplyPool* pool);
// Tests: the blocks every pool made from the heap, and the ones taken from a pool, since the start.
LONG reply_pool_heap_blocks_made();
LONG reply_pool_blocks_reused();
// Tests: whether what the main thread writes at every take lies on lines apart from what the send threads write.
bool reply_pool_lines_apart();

// Every send block's free (free_send_block): a pooled block goes back to its pool, a plain one to the heap.
// Any thread.
void send_block_release(void* block);
// The blocks of one write, released in their order: their headers are asked for all at once first, so that
// a write's frees wait for the memory once and not once a block (each header last written on the main thread).
void send_blocks_release(void* const* blocks, int count);

}  // namespace velalink
