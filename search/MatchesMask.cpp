// SPDX-License-Identifier: GPL-3.0-or-later
// Mask matching of names and folder paths, and the attribute test of entries.
#include "search/zqSearchFiles.h"

#include <QString>

#include <algorithm>
#include <array>

namespace zq {
namespace {

bool IsAscii(std::string_view s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct TAsciiCaseless {
    bool operator()(char a, char b) const { return AsciiUpper(a) == AsciiUpper(b); }
};

struct TExact {
    bool operator()(char a, char b) const { return a == b; }
};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = at(0);
    const std::size_t left = s.size() - i;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2)))
            return 0;
        if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3)))
            return 0;
        if ((lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) > 0x8F))
            return 0; // overlong, or beyond U+10FFFF
        return 4;
    }
    return 0;
}

void AppendUpper(std::string& out, std::string_view text) {
    if (text.empty())
        return;
    const QByteArray upper =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toUtf8();
    out.append(upper.constData(), static_cast<std::size_t>(upper.size()));
}

// Full Unicode upper case of the well-formed parts; bytes that are not UTF-8
// pass unchanged, so two different undecodable names never become equal.
std::string UnicodeUpper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t len = SequenceLength(s, i);
        if (len > 0) {
            i += len;
            continue;
        }
        AppendUpper(out, s.substr(runStart, i - runStart));
        out.push_back(s[i]);
        runStart = ++i;
    }
    AppendUpper(out, s.substr(runStart));
    return out;
}

// The masks of a walk are few and fixed, so their upper case is kept rather
// than worked out again for every entry.
const std::string& UpperMask(std::string_view mask) {
    struct TEntry {
        std::string Mask;
        std::string Upper;
        bool Used = false;
    };
    thread_local std::array<TEntry, 8> cache;
    thread_local std::size_t next = 0;
    for (const TEntry& entry : cache) {
        if (entry.Used && entry.Mask == mask)
            return entry.Upper;
    }
    TEntry& entry = cache[next];
    next = (next + 1) % cache.size();
    entry.Mask.assign(mask);
    entry.Upper = UnicodeUpper(mask);
    entry.Used = true;
    return entry.Upper;
}

template <class Eq> bool StartsWith(std::string_view s, std::string_view t, Eq eq) {
    return s.size() >= t.size() && std::equal(t.begin(), t.end(), s.begin(), eq);
}

template <class Eq> bool EndsWith(std::string_view s, std::string_view t, Eq eq) {
    return s.size() >= t.size() && std::equal(t.begin(), t.end(), s.end() - t.size(), eq);
}

template <class Eq> std::size_t Find(std::string_view s, std::string_view t, Eq eq) {
    const auto it = std::search(s.begin(), s.end(), t.begin(), t.end(), eq);
    return it == s.end() && !t.empty() ? std::string_view::npos
                                       : static_cast<std::size_t>(it - s.begin());
}

// The matching proper, on text whose case is already taken care of by eq.
// Each literal part takes its first occurrence; there is no backtracking.
template <class Eq> bool MatchFolded(std::string_view name, std::string_view mask, Eq eq) {
    bool afterStar = false;
    bool result = true;
    while (result && !mask.empty()) {
        if (mask.front() == '*') {
            mask.remove_prefix(1);
            afterStar = true;
            continue;
        }
        const std::size_t star = mask.find('*');
        const std::string_view token = mask.substr(0, star);
        if (!afterStar) {
            // Only the mask's very first part can come without a star before it.
            result = StartsWith(name, token, eq);
            if (result) {
                mask.remove_prefix(token.size());
                name.remove_prefix(token.size());
            }
            continue;
        }
        afterStar = false;
        if (star == std::string_view::npos) {
            result = EndsWith(name, token, eq);
            mask = {};
            continue;
        }
        const std::size_t pos = Find(name, token, eq);
        result = pos != std::string_view::npos;
        if (result) {
            mask.remove_prefix(token.size());
            name.remove_prefix(pos + token.size());
        }
    }
    return result;
}

bool ModePasses(TzqFileAttributeMode mode, std::uint32_t attr, std::uint32_t bit) {
    switch (mode) {
    case faYes:
        return (attr & bit) != 0;
    case faNo:
        return (attr & bit) == 0;
    case faBoth:
        break;
    }
    return true;
}

} // namespace

bool MatchesMask(std::string_view Name, std::string_view Mask) {
    if (Mask.empty() || Mask == "*")
        return true;
    // Walks of a million entries come through here: plain ASCII needs neither
    // a conversion nor an allocation.
    if (IsAscii(Name)) {
        if (IsAscii(Mask))
            return MatchFolded(Name, Mask, TAsciiCaseless{});
        // The full upper case of ASCII text is its ASCII upper case.
        return MatchFolded(Name, UpperMask(Mask), TAsciiCaseless{});
    }
    return MatchFolded(UnicodeUpper(Name), UpperMask(Mask), TExact{});
}

bool AttributesMatch(const TzqFileAttributes& Filter, std::uint32_t Attr) {
    return ModePasses(Filter.Archive, Attr, faArchiveBit) &&
           ModePasses(Filter.ReadOnly, Attr, faReadOnlyBit) &&
           ModePasses(Filter.Hidden, Attr, faHiddenBit) &&
           ModePasses(Filter.System, Attr, faSystemBit);
}

} // namespace zq
