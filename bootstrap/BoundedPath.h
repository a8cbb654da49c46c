#pragma once
// A path held within the classic limit of 260 characters including the
// terminating null, so at most 259 characters. Copy and Append refuse a
// result that would not fit and leave the path unchanged.
#include <cstddef>
#include <string>

namespace waypost {

constexpr std::size_t kMaxPath = 260;

class BoundedPath {
public:
    static constexpr std::size_t kMaxLength = kMaxPath - 1;

    // False (path unchanged) when the text is longer than kMaxLength.
    bool Copy(const std::string& text);
    // False (path unchanged) when the joined text is longer than kMaxLength.
    bool Append(const std::string& text);

    const std::string& Text() const { return text_; }
    const char* CStr() const { return text_.c_str(); }
    bool Empty() const { return text_.empty(); }

private:
    std::string text_;
};

} // namespace waypost
