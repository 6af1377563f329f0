#pragma once

#include "platform/api/win.h"
#include "platform/drop_files.h"

#include <span>
#include <type_traits>

namespace velmora {

class CWnd;

// One entry of a static message table.
using MessageHandler = LRESULT (*)(CWnd& target, WPARAM wParam, LPARAM lParam);
struct MessageEntry {
    UINT message;
    UINT code; // notification code for WM_COMMAND
    int id;    // control number for WM_COMMAND
    MessageHandler handler;
};

// The entry that handles a message: for WM_COMMAND the one with its code and control.
const MessageEntry* findMessageEntry(std::span<const MessageEntry> map, UINT message,
                                     WPARAM wParam);

namespace detail {
template <typename>
struct MemberOf;
template <typename R, typename C, typename... A>
struct MemberOf<R (C::*)(A...)> {
    using type = C;
};

template <auto Handler>
LRESULT callHandler(CWnd& target, WPARAM wParam, LPARAM lParam) {
    using Target = typename MemberOf<decltype(Handler)>::type;
    auto& self = static_cast<Target&>(target);
    if constexpr (std::is_invocable_v<decltype(Handler), Target&, UINT, LPARAM>) {
        (self.*Handler)(static_cast<UINT>(wParam), lParam);
    } else if constexpr (std::is_invocable_v<decltype(Handler), Target&, HDROP>) {
        (self.*Handler)(reinterpret_cast<HDROP>(wParam));
    } else if constexpr (std::is_void_v<std::invoke_result_t<decltype(Handler), Target&>>) {
        (self.*Handler)();
    } else {
        return reinterpret_cast<LRESULT>((self.*Handler)());
    }
    return 0;
}
} // namespace detail

template <auto Handler>
constexpr MessageEntry ON_BN_CLICKED(int id) {
    return {WM_COMMAND, BN_CLICKED, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_EN_CHANGE(int id) {
    return {WM_COMMAND, EN_CHANGE, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_CBN_SELCHANGE(int id) {
    return {WM_COMMAND, CBN_SELCHANGE, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_MESSAGE(UINT message) {
    return {message, 0, 0, &detail::callHandler<Handler>};
}

} // namespace velmora
