/*
 * Installs the observer, throws platform errors and turns a call with its arguments into text. The
 * constructor opens the parenthesis, each argument method appends through Add and returns the same
 * object for chaining, and Done supplies the closing one. Done returns a new string and leaves the
 * text open.
 */
#include "display/Boundary.h"

#include <cstdio>

namespace dx7 {

void SetCallObserver(CallObserver* o) {
    detail::observer = o;
}

namespace detail {

CallObserver* observer = nullptr;

void Raise(std::int32_t number, const std::string& what) {
    throw platform::Error(number, what);
}

CallText::CallText(std::string_view target, std::string_view name) {
    if (!target.empty()) text_.append(target).push_back('.');
    text_.append(name).push_back('(');
}

CallText& CallText::Dec(std::int64_t v) {
    return Add(std::to_string(v));
}

CallText& CallText::Hex(std::int32_t v) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%X", static_cast<unsigned>(v));
    return Add(digits);
}

CallText& CallText::Rect(const RECT& r) {
    return Add("(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
               std::to_string(r.Right) + ", " + std::to_string(r.Bottom) + ")");
}

CallText& CallText::Quote(std::string_view v) {
    return Add("\"" + std::string(v) + "\"");
}

CallText& CallText::Word(std::string_view v) {
    return Add(std::string(v));
}

CallText& CallText::Desc(const DDSURFACEDESC2& d) {
    return Hex(d.lFlags).Hex(d.ddsCaps.lCaps).Dec(d.lWidth).Dec(d.lHeight).Dec(d.lBackBufferCount);
}

std::string CallText::Done() {
    return text_ + ")";
}

CallText& CallText::Add(const std::string& arg) {
    // An opening parenthesis at the end means no argument has been added yet, so two numbers come
    // out as "Name(1, 2)" without a leading comma.
    if (text_.back() != '(') text_ += ", ";
    text_ += arg;
    return *this;
}

}  // namespace detail
}  // namespace dx7
