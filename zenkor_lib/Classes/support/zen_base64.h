// Standard base64 (RFC 4648 alphabet, "=" padding) with an optional CR LF after every 76
// characters. The length functions give buffer sizes that the codec never writes past.
#pragma once

/// Buffer size in bytes for encoding n bytes with line breaks and the terminating zero:
/// 4 x ceil(n / 3) + 2 x floor(n / 57) + 8.
int zen_base64_encode_len(int n);

/// Encodes n bytes of in into out followed by a zero; with lineBreaks, CR LF follows every 19th
/// full group of four characters. Returns the number of characters written plus one. out must
/// hold zen_base64_encode_len(n) bytes.
int zen_base64_encode(char* out, const unsigned char* in, int n, bool lineBreaks);

/// Buffer size in bytes for decoding text: (v + 3) / 4 x 3 + 5, with v the number of leading
/// characters that are alphabet characters or whitespace.
int zen_base64_decode_len(const char* text);

/// Decodes text up to its first character that is neither alphabet nor whitespace ("=" and the
/// terminating zero end it); whitespace is skipped. Returns the number of bytes written into
/// out, which must hold zen_base64_decode_len(text) bytes.
int zen_base64_decode(unsigned char* out, const char* text);
