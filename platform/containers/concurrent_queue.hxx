// A multi-producer, multi-consumer FIFO queue of small entries (a pointer, or the
// two-word entries of the job queues), without locks: any number of threads may
// push and take at once.
//
// It is the two-pointer linked queue with a dummy head node. Nodes are recycled
// inside the queue and freed only with it, so a thread holding a stale node
// pointer still reads valid memory; every shared link carries a change count
// beside the pointer, so a compare-exchange against a node that left and came
// back fails (no ABA). The links are 64-bit: pointer low, count high.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace platform {

template <typename T>
class ConcurrentQueue {
    static constexpr unsigned kWords = sizeof(T) / sizeof(std::uintptr_t);
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(std::uintptr_t) == 0 && kWords >= 1);
    static_assert(sizeof(void*) == 4, "links pack a 32-bit pointer and a 32-bit count");
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

public:
    ConcurrentQueue() {
        Node* dummy = new_node();
        head_.store(pack(dummy, 0));
        tail_.store(pack(dummy, 0));
    }
    ~ConcurrentQueue() {
        for (Chunk* chunk = chunks_.load(); chunk;) {
            Chunk* next = chunk->next;
            ::operator delete(chunk);
            chunk = next;
        }
    }
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    void push(const T& value) {
        Node* node = new_node();
        std::uintptr_t words[kWords];
        std::memcpy(words, &value, sizeof words);
        for (unsigned i = 0; i < kWords; ++i) node->words[i].store(words[i], std::memory_order_relaxed);
        std::uint64_t tail;
        for (;;) {
            tail = tail_.load();
            std::uint64_t next = ptr(tail)->next.load();
            if (tail != tail_.load()) continue;
            if (ptr(next)) {  // the tail lags behind: help it on
                tail_.compare_exchange_strong(tail, pack(ptr(next), count(tail) + 1));
                continue;
            }
            if (ptr(tail)->next.compare_exchange_strong(next, pack(node, count(next) + 1))) break;
        }
        tail_.compare_exchange_strong(tail, pack(node, count(tail) + 1));
    }

    // Takes the oldest entry into out; false when the queue was empty.
    bool try_take(T& out) {
        std::uintptr_t words[kWords];
        std::uint64_t head;
        for (;;) {
            head = head_.load();
            std::uint64_t tail = tail_.load();
            std::uint64_t next = ptr(head)->next.load();
            if (head != head_.load()) continue;
            if (!ptr(next)) return false;
            if (ptr(head) == ptr(tail)) {
                tail_.compare_exchange_strong(tail, pack(ptr(next), count(tail) + 1));
                continue;
            }
            // Read before the exchange: once the head moves on, the node may be recycled.
            for (unsigned i = 0; i < kWords; ++i) words[i] = ptr(next)->words[i].load(std::memory_order_relaxed);
            if (head_.compare_exchange_strong(head, pack(ptr(next), count(head) + 1))) break;
        }
        release_node(ptr(head));  // the old dummy; the taken node is the new one
        std::memcpy(&out, words, sizeof words);
        return true;
    }

    bool empty() const {
        for (;;) {
            std::uint64_t head = head_.load();
            std::uint64_t next = ptr(head)->next.load();
            if (head == head_.load()) return ptr(next) == nullptr;
        }
    }

    // Takes every entry present.
    void clear() {
        T discarded;
        while (try_take(discarded)) {
        }
    }

private:
    struct Node {
        std::atomic<std::uint64_t> next;
        std::atomic<Node*> free_link;  // next node of the recycled-node stack
        std::atomic<std::uintptr_t> words[kWords];
    };
    struct Chunk {
        Chunk* next;
        unsigned count;
        Node* nodes() { return reinterpret_cast<Node*>(this + 1); }
    };
    static_assert(sizeof(Chunk) % alignof(Node) == 0);

    static std::uint64_t pack(Node* node, std::uint32_t count) {
        return std::uint64_t(count) << 32 | reinterpret_cast<std::uintptr_t>(node);
    }
    static Node* ptr(std::uint64_t link) { return reinterpret_cast<Node*>(static_cast<std::uintptr_t>(link)); }
    static std::uint32_t count(std::uint64_t link) { return static_cast<std::uint32_t>(link >> 32); }

    Node* new_node() {
        Node* node = pop_free();
        if (!node) node = add_chunk();
        // Keep the count: a stale push still holding this node as tail must fail its exchange.
        std::uint64_t next = node->next.load();
        node->next.store(pack(nullptr, count(next) + 1));
        return node;
    }

    void release_node(Node* node) { push_free(node, node); }

    Node* pop_free() {
        std::uint64_t top = free_top_.load();
        while (ptr(top)) {
            Node* next = ptr(top)->free_link.load(std::memory_order_relaxed);
            if (free_top_.compare_exchange_weak(top, pack(next, count(top) + 1))) return ptr(top);
        }
        return nullptr;
    }

    // Puts the chain first..last (linked through free_link) on the recycled-node stack.
    void push_free(Node* first, Node* last) {
        std::uint64_t top = free_top_.load();
        do {
            last->free_link.store(ptr(top), std::memory_order_relaxed);
        } while (!free_top_.compare_exchange_weak(top, pack(first, count(top) + 1)));
    }

    // Allocates nodes as many as the queue holds already (at least 16), keeps one
    // and puts the rest on the recycled-node stack.
    Node* add_chunk() {
        unsigned n = node_count_.load(std::memory_order_relaxed);
        if (n < 16) n = 16;
        if (n > 4096) n = 4096;
        auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + n * sizeof(Node)));
        chunk->count = n;
        Node* nodes = chunk->nodes();
        for (unsigned i = 0; i < n; ++i) {
            new (&nodes[i]) Node;
            nodes[i].next.store(0, std::memory_order_relaxed);
            nodes[i].free_link.store(i + 1 < n ? &nodes[i + 1] : nullptr, std::memory_order_relaxed);
        }
        node_count_.fetch_add(n, std::memory_order_relaxed);
        chunk->next = chunks_.load();
        while (!chunks_.compare_exchange_weak(chunk->next, chunk)) {
        }
        push_free(&nodes[1], &nodes[n - 1]);
        return &nodes[0];
    }

    // Head, tail and the recycled-node stack on cache lines of their own.
    std::atomic<std::uint64_t> head_{0};
    char pad_head_[64 - sizeof(std::uint64_t)];
    std::atomic<std::uint64_t> tail_{0};
    char pad_tail_[64 - sizeof(std::uint64_t)];
    std::atomic<std::uint64_t> free_top_{0};
    std::atomic<Chunk*> chunks_{nullptr};
    std::atomic<unsigned> node_count_{0};
};

}  // namespace platform
