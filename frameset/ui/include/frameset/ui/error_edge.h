#pragma once

#include "frameset/names.h"

#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Text of the default error box: the message, with a full stop added when
// its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// The default error box: modal, error icon, one OK button, titled with the
// application title. Goes through Dialogs::Current(), so tests answer it.
void ShowDefaultErrorBox(const QString& message);
// The message of any exception the program may raise.
QString ExceptionMessage(const std::exception& e);

// Runs a handler; a failure ends it there and shows the default error box.
// Qt's code is not written for exceptions (unwinding through it leaks what
// it holds), so every handler Qt calls runs through this. Returns false
// when the handler failed.
template <class F>
bool RunGuarded(F&& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowDefaultErrorBox(ExceptionMessage(e));
    } catch (...) {
        // Nothing of ours throws anything else; still never end the program.
        ShowDefaultErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

namespace ErrorEdgeDetail {

// The handler with the signal's arguments, or with none when it takes none.
template <class F, class... Args>
void Call(const F& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const F&, Args...>)
        std::invoke(handler, std::forward<Args>(args)...);
    else
        std::invoke(handler);
}

template <class T, class M, class... Args>
void CallMember(T* object, M method, Args&&... args)
{
    if constexpr (std::is_invocable_v<M, T*, Args...>)
        std::invoke(method, object, std::forward<Args>(args)...);
    else
        std::invoke(method, object);
}

}  // namespace ErrorEdgeDetail

// A slot that runs handler guarded; handler may take the signal's arguments
// or none. Constrained, so that Qt can ask how many arguments it takes.
template <class F>
auto Guard(F handler)
{
    return [handler = std::move(handler)](auto&&... args) -> void
               requires(std::is_invocable_v<const F&, decltype(args)...> || std::is_invocable_v<const F&>)
    {
        RunGuarded([&] { ErrorEdgeDetail::Call(handler, std::forward<decltype(args)>(args)...); });
    };
}

// The same for a member function of object.
template <class T, class M>
auto Guard(T* object, M method)
{
    return [object, method](auto&&... args) -> void
               requires(std::is_invocable_v<M, T*, decltype(args)...> || std::is_invocable_v<M, T*>)
    {
        RunGuarded([&] { ErrorEdgeDetail::CallMember(object, method, std::forward<decltype(args)>(args)...); });
    };
}
