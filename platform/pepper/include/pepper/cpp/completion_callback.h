#pragma once
// Completion callbacks, and a factory that binds them to one object's methods. A
// callback made by a factory does nothing when it runs after the factory (and so its
// object) has gone. Main thread only.
#include "pepper/c/pp_types.h"

#include <memory>

namespace pp {

class CompletionCallback {
public:
    CompletionCallback() = default;
    CompletionCallback(PP_CompletionCallback_Func func, void* user_data) : cc_{func, user_data, 0} {}
    const PP_CompletionCallback& pp_completion_callback() const { return cc_; }
    // Runs the callback now (for results known without asking the host).
    void Run(int32_t result) const
    {
        if (cc_.func) {
            cc_.func(cc_.user_data, result);
        }
    }

private:
    PP_CompletionCallback cc_{nullptr, nullptr, 0};
};

template <typename T>
class CompletionCallbackFactory {
public:
    explicit CompletionCallbackFactory(T* object = nullptr) : back_(std::make_shared<Back>(Back{object})) {}
    ~CompletionCallbackFactory() { back_->object = nullptr; }
    CompletionCallbackFactory(const CompletionCallbackFactory&) = delete;
    CompletionCallbackFactory& operator=(const CompletionCallbackFactory&) = delete;

    void Initialize(T* object) { back_->object = object; }

    // A callback that calls (object->*method)(result) once.
    CompletionCallback NewCallback(void (T::*method)(int32_t))
    {
        auto* pending = new Pending{back_, method};
        return CompletionCallback(&Pending::Thunk, pending);
    }

    // A callback that calls (object->*method)(result, argument) once.
    template <typename A>
    CompletionCallback NewCallback(void (T::*method)(int32_t, A), A argument)
    {
        auto* pending = new PendingWith<A>{back_, method, argument};
        return CompletionCallback(&PendingWith<A>::Thunk, pending);
    }

private:
    struct Back {
        T* object;
    };
    struct Pending {
        std::shared_ptr<Back> back;
        void (T::*method)(int32_t);
        static void Thunk(void* user_data, int32_t result)
        {
            std::unique_ptr<Pending> self(static_cast<Pending*>(user_data));
            if (T* object = self->back->object) {
                (object->*(self->method))(result);
            }
        }
    };
    template <typename A>
    struct PendingWith {
        std::shared_ptr<Back> back;
        void (T::*method)(int32_t, A);
        A argument;
        static void Thunk(void* user_data, int32_t result)
        {
            std::unique_ptr<PendingWith> self(static_cast<PendingWith*>(user_data));
            if (T* object = self->back->object) {
                (object->*(self->method))(result, self->argument);
            }
        }
    };
    std::shared_ptr<Back> back_;
};

}  // namespace pp
