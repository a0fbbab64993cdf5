#pragma once
// The program's own singly linked list.
//
// Values are held by value in heap nodes; the list owns its nodes, never what a value
// points to. There is no stored length: count() walks the chain. at() never returns
// null: for a position that holds no node it returns the embedded sentinel, whose value
// is zero-initialised, so a caller reading through it sees "no element".
//
// No locking inside: each owner guards its list with its own lock.

template <typename T>
class LinkedList {
public:
    struct Node {
        T value{};
        Node* next = nullptr;
    };

    LinkedList() { init(); }
    ~LinkedList() { release(); }
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    LinkedList& init()
    {
        head = nullptr;
        return *this;
    }

    // Deletes every node; the values themselves are left alone.
    void release()
    {
        Node* node = head;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = nullptr;
    }

    int count() const
    {
        int n = 0;
        for (Node* node = head; node; node = node->next) {
            ++n;
        }
        return n;
    }

    Node* at(int index)
    {
        if (index < 0 || !head) {
            return &sentinel;
        }
        Node* node = head;
        for (int i = 0; i < index; ++i) {
            node = node->next;
            if (!node) {
                return &sentinel;
            }
        }
        return node;
    }

    int indexOf(const T& value) const
    {
        int position = 0;
        for (Node* node = head; node; node = node->next, ++position) {
            if (node->value == value) {
                return position;
            }
        }
        return -1;
    }

    void removeAt(int index)
    {
        if (index < 0 || !head) {
            return;
        }
        Node* previous = nullptr;
        Node* node = head;
        for (int i = 0; i < index; ++i) {
            previous = node;
            node = node->next;
            if (!node) {
                return;
            }
        }
        if (previous) {
            previous->next = node->next;
        } else {
            head = node->next;
        }
        delete node;
    }

    // A negative index appends; index k links the value after the node at position k
    // (or at the end when the chain is shorter), so nothing is ever put before head.
    void insert(int index, const T& value)
    {
        Node* fresh = new Node{value, nullptr};
        if (!head) {
            head = fresh;
            return;
        }
        Node* node = head;
        int steps = 0;
        while (node->next && (index < 0 || steps < index)) {
            node = node->next;
            ++steps;
        }
        fresh->next = node->next;
        node->next = fresh;
    }

    Node* head = nullptr;

private:
    Node sentinel{};
};
