// SPDX-License-Identifier: GPL-3.0-or-later
// Regular expressions for the content search, through PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "search/Pattern.h"

#include "search/PatternErrors.h"
#include "search/TextDecoder.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <pcre2.h>

namespace search {

namespace {

// A pattern that would backtrack without end stops at these and the file
// counts as not checked: the match limit ends (a+)+$ on a line of a million
// a's within about 15 ms with JIT and 60 ms without; the heap limit (KiB)
// bounds the interpreter's backtracking memory.
constexpr std::uint32_t MatchLimit = 5'000'000;
constexpr std::uint32_t DepthLimit = 100'000;
constexpr std::uint32_t HeapLimitKiB = 20 * 1024;
constexpr std::size_t JitStackStart = 32 * 1024;
constexpr std::size_t JitStackMost = 1024 * 1024;

// Hits need no word character right before and after them, as grep -w
// decides; \b would also refuse a hit that begins with a non-word character.
constexpr std::string_view WordBefore = "(?<![\\p{L}\\p{M}\\p{N}_])(?:";
constexpr std::string_view WordAfter = ")(?![\\p{L}\\p{M}\\p{N}_])";

std::uint32_t CompileOptions(const TTextOptions& Options) {
    // A block of lines ends before the LF of its last line, so when that
    // line is empty the block ends in the LF before it: ^ must hold there too.
    std::uint32_t o = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE |
                      PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C;
    if (!Options.CaseSensitive)
        o |= PCRE2_CASELESS;
    return o;
}

struct TCompiled {
    pcre2_code* Code = nullptr;
    int Error = 0;
    PCRE2_SIZE Offset = 0;
};

TCompiled Compile(const std::string& Source, const TTextOptions& Options) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    TCompiled c;
    c.Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source.data()), Source.size(),
                           CompileOptions(Options), &c.Error, &c.Offset, context);
    pcre2_compile_context_free(context);
    return c;
}

std::string WordWrapped(const std::string& Pattern) {
    std::string s(WordBefore);
    s += Pattern;
    s += WordAfter;
    return s;
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t Utf8Length(unsigned char c) {
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

/// What a look over a pattern's text finds: whether blocks of lines may be
/// matched at once, and the literal runs every match must contain. It reads
/// only what it is sure of; anything else makes it give up the literal or
/// the block match, never guess.
class TPatternScan {
public:
    TPatternScan(std::string_view p, bool ignoreCase) : P(p), IgnoreCase(ignoreCase) { Run(); }

    bool BlockSafe = true;
    std::string Longest() const { return LiteralOk ? Best : std::string(); }

private:
    void EndRun() {
        if (Depth == 0 && Run_.size() > Best.size())
            Best = Run_;
        Run_.clear();
        LastStart = std::string::npos;
    }

    /// A char that matches only itself (and, without case, its other ASCII
    /// case) joins the run; every other ends it.
    void Literal(std::string_view bytes) {
        if (Depth != 0)
            return;
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (IgnoreCase) {
            // Unicode case folding maps the Kelvin sign to k and the long s
            // to s, which the ASCII compare of the literal would miss.
            const char lower = static_cast<char>(c | 0x20);
            if (c >= 0x80 || lower == 'k' || lower == 's') {
                EndRun();
                return;
            }
        }
        LastStart = Run_.size();
        Run_.append(bytes);
    }

    /// A quantifier that allows zero repeats takes its char out of the run.
    void Quantifier(bool allowsZero) {
        if (Depth == 0 && allowsZero && LastStart != std::string::npos)
            Run_.resize(LastStart);
        EndRun();
        if (I < P.size() && (P[I] == '?' || P[I] == '+'))
            ++I;
    }

    void SkipTo(char close) {
        while (I < P.size() && P[I] != close)
            ++I;
        if (I < P.size())
            ++I;
    }

    void SkipClass() {
        if (I < P.size() && P[I] == '^')
            ++I;
        if (I < P.size() && P[I] == ']')
            ++I;
        while (I < P.size()) {
            if (P[I] == '\\') {
                I += 2;
            } else if (P[I] == '[' && I + 1 < P.size() && P[I + 1] == ':') {
                I += 2;
                while (I + 1 < P.size() && !(P[I] == ':' && P[I + 1] == ']'))
                    ++I;
                I += 2;
            } else if (P[I] == ']') {
                ++I;
                return;
            } else {
                ++I;
            }
        }
    }

    void Escape() {
        ++I; // past the backslash
        if (I >= P.size())
            return;
        const char d = P[I];
        if (!IsAsciiAlnum(d)) {
            const std::size_t n = std::min(Utf8Length(static_cast<unsigned char>(d)), P.size() - I);
            Literal(P.substr(I, n));
            I += n;
            return;
        }
        ++I;
        EndRun();
        switch (d) {
        case 'A':
        case 'z':
        case 'Z':
        case 'G':
            BlockSafe = false;
            return;
        case 'Q':
            // Quoted text is matched literally; it is passed over.
            while (I + 1 < P.size() && !(P[I] == '\\' && P[I + 1] == 'E'))
                ++I;
            I = std::min(P.size(), I + 2);
            return;
        case 'c':
            ++I;
            return;
        case 'x':
        case 'o':
        case 'N':
        case 'p':
        case 'P':
        case 'g':
        case 'k':
            break;
        default:
            if (d >= '0' && d <= '9') {
                while (I < P.size() && P[I] >= '0' && P[I] <= '9')
                    ++I;
            }
            return;
        }
        if (I >= P.size())
            return;
        const char n = P[I];
        if (n == '{') {
            SkipTo('}');
        } else if ((d == 'g' || d == 'k') && (n == '<' || n == '\'')) {
            ++I;
            SkipTo(n == '<' ? '>' : '\'');
        } else if (d == 'x') {
            for (int k = 0;
                 k < 2 && I < P.size() && std::isxdigit(static_cast<unsigned char>(P[I])); ++k)
                ++I;
        } else if (d == 'g') {
            if (P[I] == '-' || P[I] == '+')
                ++I;
            while (I < P.size() && P[I] >= '0' && P[I] <= '9')
                ++I;
        } else if (d == 'p' || d == 'P') {
            ++I;
        }
    }

    void Group() {
        EndRun();
        ++Depth;
        if (I >= P.size())
            return;
        if (P[I] == '*') {
            // Verbs may end a match early or change the line ends.
            BlockSafe = false;
            LiteralOk = false;
            return;
        }
        if (P[I] != '?')
            return;
        ++I;
        const char k = I < P.size() ? P[I] : '\0';
        const char k2 = I + 1 < P.size() ? P[I + 1] : '\0';
        if (k == ':' || k == '>' || k == '|' || k == '\'') {
            ++I;
        } else if (k == '<' && k2 != '=' && k2 != '!') {
            ++I; // a named group
        } else if (k == 'P' && k2 == '<') {
            I += 2;
        } else if (k == '=' || k == '!' || k == '<') {
            // A look-around sees beyond the line when lines are matched together.
            BlockSafe = false;
        } else if (k == '#') {
            SkipTo(')');
            --Depth;
        } else {
            // Options, conditions, recursion, callouts: the literal and the
            // block match are given up rather than read wrongly.
            BlockSafe = false;
            LiteralOk = false;
        }
    }

    /// "{n}", "{n,}", "{n,m}" (and "{,m}" and blanks, which newer PCRE2
    /// read as quantifiers too); anything else is a literal brace.
    bool Braces() {
        std::size_t j = I + 1;
        std::size_t min = 0;
        bool sawMin = false;
        bool sawComma = false;
        while (j < P.size() && P[j] != '}') {
            const char c = P[j];
            if (c >= '0' && c <= '9') {
                if (!sawComma) {
                    min = std::min<std::size_t>(min * 10 + static_cast<std::size_t>(c - '0'), 1000);
                    sawMin = true;
                }
            } else if (c == ',') {
                sawComma = true;
            } else if (c != ' ') {
                return false;
            }
            ++j;
        }
        if (j >= P.size() || j == I + 1)
            return false;
        I = j + 1;
        Quantifier(!sawMin || min == 0);
        return true;
    }

    void Run() {
        while (I < P.size()) {
            const char c = P[I];
            switch (c) {
            case '\\':
                Escape();
                break;
            case '[':
                ++I;
                EndRun();
                SkipClass();
                break;
            case '(':
                ++I;
                Group();
                break;
            case ')':
                ++I;
                if (Depth > 0)
                    --Depth;
                EndRun();
                break;
            case '|':
                ++I;
                if (Depth == 0)
                    LiteralOk = false;
                EndRun();
                break;
            case '.':
            case '^':
            case '$':
                ++I;
                EndRun();
                break;
            case '?':
            case '*':
                ++I;
                Quantifier(true);
                break;
            case '+':
                ++I;
                Quantifier(false);
                break;
            case '{':
                if (!Braces()) {
                    Literal(P.substr(I, 1));
                    ++I;
                }
                break;
            default: {
                const std::size_t n =
                    std::min(Utf8Length(static_cast<unsigned char>(c)), P.size() - I);
                Literal(P.substr(I, n));
                I += n;
            }
            }
        }
        EndRun();
    }

    std::string_view P;
    bool IgnoreCase;
    std::size_t I = 0;
    int Depth = 0;
    bool LiteralOk = true;
    std::string Run_;
    std::size_t LastStart = std::string::npos;
    std::string Best;
};

} // namespace

QString TPatternError::Message() const {
    return QStringLiteral("Ungültiger regulärer Ausdruck bei Zeichen %1: %2")
        .arg(Character + 1)
        .arg(Reason);
}

std::optional<TPatternError> CheckPattern(const QString& Text, const TTextOptions& Options) {
    if (!Options.Regex)
        return std::nullopt;
    const std::string source = Utf8Of(Text);
    TCompiled c = Compile(source, Options);
    if (c.Code && Options.WholeWord) {
        // A pattern fine alone can still break the word frame, as a comment
        // of (?x) that swallows its closing parenthesis.
        pcre2_code_free(c.Code);
        c = Compile(WordWrapped(source), Options);
        if (!c.Code)
            c.Offset = c.Offset > WordBefore.size() ? c.Offset - WordBefore.size() : 0;
        c.Offset = std::min<PCRE2_SIZE>(c.Offset, source.size());
    }
    if (c.Code) {
        pcre2_code_free(c.Code);
        return std::nullopt;
    }
    TPatternError e;
    // PCRE2 counts bytes of UTF-8; the window counts QString positions.
    const QString before = QString::fromUtf8(source.data(), static_cast<qsizetype>(c.Offset));
    e.Position = static_cast<int>(before.size());
    e.Character = static_cast<int>(before.toUcs4().size());
    e.Reason = PatternErrorText(c.Error);
    if (e.Reason.isEmpty()) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(c.Error, buffer, sizeof buffer);
        e.Reason = QString::fromUtf8(reinterpret_cast<const char*>(buffer));
    }
    return e;
}

bool IsWordChar(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

struct TPattern::TCode {
    pcre2_code* Code = nullptr;
    ~TCode() { pcre2_code_free(Code); }
};

TPattern::TPattern(const QString& Text, const TTextOptions& Options)
    : FCode(std::make_unique<TCode>()), FIgnoreCase(!Options.CaseSensitive) {
    const std::string source = Utf8Of(Text);
    const TCompiled c = Compile(Options.WholeWord ? WordWrapped(source) : source, Options);
    if (!c.Code)
        throw std::invalid_argument("invalid pattern");
    FCode->Code = c.Code;
    // Where the system forbids code made at run time, the interpreter runs.
    pcre2_jit_compile(c.Code, PCRE2_JIT_COMPLETE);
    const TPatternScan scan(source, FIgnoreCase);
    FLiteral = scan.Longest();
    FBlockSafe = scan.BlockSafe;
}

TPattern::~TPattern() = default;

std::shared_ptr<const TPattern> CompilePattern(const QString& Text, const TTextOptions& Options) {
    try {
        return std::make_shared<const TPattern>(Text, Options);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

struct TPatternMatcher::TState {
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    ~TState() {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_jit_stack_free(Stack);
    }
};

TPatternMatcher::TPatternMatcher(std::shared_ptr<const TPattern> Pattern)
    : FPattern(std::move(Pattern)), FState(std::make_unique<TState>()) {
    FState->Data = pcre2_match_data_create(1, nullptr);
    FState->Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(FState->Context, MatchLimit);
    pcre2_set_depth_limit(FState->Context, DepthLimit);
    pcre2_set_heap_limit(FState->Context, HeapLimitKiB);
    FState->Stack = pcre2_jit_stack_create(JitStackStart, JitStackMost, nullptr);
    if (FState->Stack)
        pcre2_jit_stack_assign(FState->Context, nullptr, FState->Stack);
    if (!FState->Data || !FState->Context)
        throw std::bad_alloc();
}

TPatternMatcher::~TPatternMatcher() = default;

TFindResult TPatternMatcher::Find(std::string_view Text, std::size_t From, bool AtLineStart,
                                  bool AtLineEnd, TSpan& Match) {
    if (From > Text.size())
        return TFindResult::NotFound;
    std::uint32_t options = 0;
    if (!AtLineStart)
        options |= PCRE2_NOTBOL;
    if (!AtLineEnd)
        options |= PCRE2_NOTEOL;
    const int rc = pcre2_match(FPattern->Code().Code, reinterpret_cast<PCRE2_SPTR>(Text.data()),
                               Text.size(), From, options, FState->Data, FState->Context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return TFindResult::NotFound;
    if (rc < 0)
        return TFindResult::TooComplex;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(FState->Data);
    Match.Begin = v[0];
    // \K can put the start after the end; the match is then empty.
    Match.End = std::max(v[0], v[1]);
    return TFindResult::Found;
}

} // namespace search
