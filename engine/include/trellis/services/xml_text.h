// Escaping of text for XML element bodies, shared by the engine's property-list writer and the
// tools that write sheets and particle files.
#pragma once

#include <string>
#include <string_view>

namespace trellis {

/// Appends text to out with "&", "<" and ">" escaped, and carriage returns and other control
/// characters (except tab and line feed) as character references, so the text reads back as
/// written.
void appendXmlEscaped(std::string& out, std::string_view text);

/// The escaped form of text, as appendXmlEscaped writes it.
std::string xmlEscaped(std::string_view text);

}  // namespace trellis
