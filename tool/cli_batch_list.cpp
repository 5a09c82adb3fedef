/*
 * Turns the text of a batch list into numbered jobs. ReadListLines cuts out each line, drops blank
 * ones and comments, and has SplitLine break the rest into fields. A faulty line stays in the
 * result with its error set, so that the batch can report it and go on with the others.
 */
#include "cli_batch_list.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Splits one line, without its line break, into `line.fields`, or sets `line.error`.
void SplitLine(const std::string& text, ListLine& line) {
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && Blank(text[i])) ++i;
        if (i == text.size()) return;
        std::string field;
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i == text.size()) {
                    line.error = "引用符 (\") が閉じていません。";
                    return;
                }
                if (text[i] == '"') break;
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
                field += text[i];
            }
            ++i;
            if (i < text.size() && !Blank(text[i])) {
                line.error = "閉じた引用符 (\") の後に空白がありません。";
                return;
            }
        } else {
            for (; i < text.size() && !Blank(text[i]); ++i) {
                if (text[i] == '"') {
                    line.error = "引用符 (\") は欄の始めにだけ書けます。";
                    return;
                }
                field += text[i];
            }
        }
        // An empty pair of quotes reaches this too, and counts as an empty field.
        line.fields.push_back(field);
    }
}

}  // namespace

std::vector<ListLine> ReadListLines(const std::string& text) {
    std::vector<ListLine> lines;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The number also advances over skipped lines, so it matches what an editor shows.
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // The bound keeps an empty line from looking at the character before it.
        if (stop > start && text[stop - 1] == '\r') --stop;
        const std::string body = text.substr(start, stop - start);
        start = end + 1;
        std::size_t first = 0;
        while (first < body.size() && Blank(body[first])) ++first;
        if (first == body.size() || body[first] == '#') continue;
        ListLine line;
        line.number = number;
        if (body.find('\0') != std::string::npos) {
            // A path cannot hold NUL: cut there, it would name another file.
            line.error = "NUL文字が含まれています。";
        } else {
            SplitLine(body, line);
        }
        // An earlier error stands, since the field count of a line split halfway means nothing.
        if (line.error.empty() && line.fields.size() != 5) {
            line.error = "引数が5つではありません (" + std::to_string(line.fields.size()) + "つ)。";
        }
        lines.push_back(line);
    }
    return lines;
}
