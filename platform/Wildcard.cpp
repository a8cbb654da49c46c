#include "Wildcard.h"

#include "Strings.h"

#include <QChar>
#include <QString>
#include <QVector>

#include <vector>

namespace platform {

namespace {

// The mask's characters after the Windows file-search conversion: a "*"
// before a dot becomes a star that stops at the name's last dot, every "?"
// one that may match nothing before a dot or the end, and a dot before a
// wildcard or at the end one that may match the end of the name.
enum Kind { Literal, Star, DosStar, DosQm, DosDot };
struct Token {
    Kind kind;
    char32_t ch;
};

std::vector<char32_t> Fold(const std::string& text)
{
    const QString q = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    std::vector<char32_t> out;
    for (const uint cp : q.toUcs4())
        out.push_back(QChar::toCaseFolded(cp));
    return out;
}

std::vector<Token> Convert(const std::vector<char32_t>& mask)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char32_t c = mask[i];
        const char32_t next = i + 1 < mask.size() ? mask[i + 1] : 0;
        if (c == '*')
            tokens.push_back({next == '.' ? DosStar : Star, 0});
        else if (c == '?')
            tokens.push_back({DosQm, 0});
        else if (c == '.' && (next == '?' || next == '*' || next == 0))
            tokens.push_back({DosDot, 0});
        else
            tokens.push_back({Literal, c});
    }
    return tokens;
}

class Matcher {
public:
    Matcher(std::vector<Token> tokens, std::vector<char32_t> name)
        : t_(std::move(tokens)), n_(std::move(name)), memo_((t_.size() + 1) * (n_.size() + 1), -1)
    {
        lastDot_ = n_.size();
        for (size_t i = n_.size(); i-- > 0;)
            if (n_[i] == '.') {
                lastDot_ = i;
                break;
            }
    }

    bool Match(size_t ti, size_t ni)
    {
        signed char& m = memo_[ti * (n_.size() + 1) + ni];
        if (m < 0)
            m = Compute(ti, ni) ? 1 : 0;
        return m == 1;
    }

private:
    bool Compute(size_t ti, size_t ni)
    {
        if (ti == t_.size())
            return ni == n_.size();
        const Token& tok = t_[ti];
        const bool atEnd = ni == n_.size();
        switch (tok.kind) {
        case Literal:
            return !atEnd && n_[ni] == tok.ch && Match(ti + 1, ni + 1);
        case Star:
            for (size_t k = ni; k <= n_.size(); ++k)
                if (Match(ti + 1, k))
                    return true;
            return false;
        case DosStar:
            // Any run that does not take in the name's last dot.
            for (size_t k = ni; k <= n_.size(); ++k) {
                if (Match(ti + 1, k))
                    return true;
                if (k < n_.size() && k == lastDot_)
                    break;
            }
            return false;
        case DosQm:
            if (atEnd || n_[ni] == '.') {
                size_t skip = ti;
                while (skip < t_.size() && t_[skip].kind == DosQm)
                    ++skip;
                return Match(skip, ni);
            }
            return Match(ti + 1, ni + 1);
        case DosDot:
            if (atEnd)
                return Match(ti + 1, ni);
            return n_[ni] == '.' && Match(ti + 1, ni + 1);
        }
        return false;
    }

    std::vector<Token> t_;
    std::vector<char32_t> n_;
    std::vector<signed char> memo_;
    size_t lastDot_;
};

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask)
{
    if (mask == "*" || mask == "*.*")
        return true;
    Matcher matcher(Convert(Fold(mask)), Fold(name));
    return matcher.Match(0, 0);
}

} // namespace platform
