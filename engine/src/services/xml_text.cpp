#include "trellis/services/xml_text.h"

namespace trellis {

void appendXmlEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;  // a bare CR would read back as LF
            default:
                if (u < 0x20 && c != '\t' && c != '\n') {
                    out += "&#" + std::to_string(u) + ";";
                } else {
                    out += c;
                }
        }
    }
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendXmlEscaped(out, text);
    return out;
}

}  // namespace trellis
