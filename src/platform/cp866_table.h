// Code page 866's upper half, the bytes 0x80 to 0xFF, as the Unicode characters they stand for,
// in UTF-8: built in, so that showing the screen needs no converter from the C library.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

constexpr uint8_t kCp866FirstUpper = 0x80;
constexpr int kCp866UpperCount = 128;

// Entry i is the byte kCp866FirstUpper + i.
inline constexpr std::array<std::string_view, kCp866UpperCount> kCp866UpperHalf = {
    // 0x80: А to П
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    // 0x90: Р to Я
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    // 0xA0: а to п
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    // 0xB0: shades and box drawing
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    // 0xC0: box drawing
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    // 0xD0: box drawing and blocks
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    // 0xE0: р to я
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    // 0xF0: Ё ё Є є Ї ї Ў ў, degree, bullet operator, middle dot, square root, numero, currency
    // sign, black square, no-break space (as its code point: it cannot be told from a blank)
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00A0"};

}  // namespace platform
