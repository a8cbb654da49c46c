// A database location as it may be shown: a server's URI may hold a password.
#include "Database.h"
#include "DatabaseEngines.h"

#include <cctype>

namespace platform {

namespace {

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The URI without its password, and the texts taken out with where they stood.
struct SplitLocation {
    std::string shown;
    std::vector<std::string> secrets;
    std::vector<std::pair<size_t, size_t>> ranges;
    // Where the user part would end: its "@", else npos.
    size_t at = std::string::npos;

    void Take(const std::string& location, size_t first, size_t last)
    {
        secrets.push_back(location.substr(first, last - first));
        ranges.emplace_back(first, last);
    }
};

SplitLocation SplitPassword(const std::string& location)
{
    SplitLocation split;
    if (!Database::IsServerLocation(location)) {
        split.shown = location;
        return split;
    }
    const size_t start = location.find("://") + 3;
    // The user part ends at the first "@" before any "/" (as libpq reads it)
    // or at the last "@" before the parameters, whichever comes later: a
    // password with an unencoded "/", "@" or "?" is hidden all the same.
    size_t at = std::string::npos;
    const size_t stop = location.find_first_of("@/", start);
    if (stop != std::string::npos && location[stop] == '@')
        at = stop;
    const size_t firstQuery = location.find('?', start);
    const size_t lastAt = location.rfind('@', firstQuery);
    if (lastAt != std::string::npos && lastAt >= start && (at == std::string::npos || lastAt > at))
        at = lastAt;
    split.shown = location.substr(0, start);
    split.at = at;
    size_t host = start;
    if (at != std::string::npos) {
        std::string user = location.substr(start, at - start);
        const size_t colon = user.find(':');
        if (colon != std::string::npos) {
            split.Take(location, start + colon + 1, at);
            user.erase(colon);
        }
        split.shown += user + "@";
        host = at + 1;
    }
    const size_t query = location.find('?', host);
    split.shown += location.substr(host, query == std::string::npos ? std::string::npos : query - host);
    if (query == std::string::npos)
        return split;
    // A parameter without "=" is no parameter: it may be the rest of a
    // password that holds an unencoded "&".
    std::string kept;
    size_t from = query + 1;
    while (from <= location.size()) {
        size_t end = location.find('&', from);
        if (end == std::string::npos)
            end = location.size();
        const std::string parameter = location.substr(from, end - from);
        const size_t equals = parameter.find('=');
        if (equals == std::string::npos || PercentDecoded(parameter.substr(0, equals)) == "password") {
            split.Take(location, equals == std::string::npos ? from : from + equals + 1, end);
        } else {
            kept += (kept.empty() ? "" : "&") + parameter;
        }
        from = end + 1;
    }
    if (!kept.empty())
        split.shown += "?" + kept;
    return split;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string Database::ShownLocation(const std::string& location)
{
    return SplitPassword(location).shown;
}

std::vector<std::pair<size_t, size_t>> Database::PasswordRanges(const std::string& location)
{
    SplitLocation split = SplitPassword(location);
    if (!IsServerLocation(location) || split.at != std::string::npos)
        return split.ranges;
    // No "@" yet: "user:pass" and "host:port" look alike until the "@" or
    // the "/" comes, so the part after the colon is hidden while nothing
    // follows it (the colons of a bracketed IPv6 address do not count).
    const size_t start = location.find("://") + 3;
    if (location.find_first_of("/?", start) != std::string::npos)
        return split.ranges;
    const size_t bracket = location[start] == '[' ? location.find(']', start) : start;
    const size_t colon = bracket == std::string::npos ? std::string::npos : location.find(':', bracket);
    if (colon != std::string::npos && colon + 1 < location.size())
        split.ranges.emplace_back(colon + 1, location.size());
    return split.ranges;
}

std::string WithoutPasswordOf(std::string message, const std::string& location)
{
    const SplitLocation split = SplitPassword(location);
    ReplaceAll(message, location, split.shown);
    for (const std::string& secret : split.secrets)
        for (const std::string& form : {secret, PercentDecoded(secret)})
            if (!form.empty() && message.find(form) != std::string::npos)
                return {};
    return message;
}

} // namespace platform
