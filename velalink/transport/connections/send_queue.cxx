#include "velalink/transport/connections/send_queue.hxx"

#include "velalink/transport/connections/block_free_list.hxx"

namespace velalink {

void* SendQueue::Node::operator new(size_t size) { return kept_blocks<Node>(size).take(); }
void SendQueue::Node::operator delete(void* block, size_t size) { kept_blocks<Node>(size).give(block); }

void SendQueue::push(const IntrusiveRef<MessageBuffer>& message) {
    Node* node = new Node{message, nullptr};
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
}

void SendQueue::push_front(const IntrusiveRef<MessageBuffer>& message) {
    Node* node = new Node{message, first_};
    first_ = node;
    if (!last_) last_ = node;
    ++count_;
}

IntrusiveRef<MessageBuffer> SendQueue::pop() {
    if (!first_) return {};
    Node* node = first_;
    first_ = node->next;
    if (!first_) last_ = nullptr;
    --count_;
    IntrusiveRef<MessageBuffer> message = std::move(node->message);
    delete node;
    return message;
}

void SendQueue::clear() {
    while (first_) pop();
}

}  // namespace velalink
