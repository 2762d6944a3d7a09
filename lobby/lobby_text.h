#pragma once
// Small text helpers the lobby's panels share.
#include <string>
#include <string_view>

namespace engine {
class Text;
class SceneObject;
}  // namespace engine

namespace lobby_text {

// `format` with every "{0}" replaced by `arg`.
std::string Format(std::string_view format, std::string_view arg);
// A power or time as the texts show it: whole numbers without a decimal point, others as short
// as they stand (0.25, 29.75).
std::string Number(float value);
// Skill levels and experience as the cards show them.
std::string Level(int level, bool spaced = false);  // "Lv.07" or "Lv. 07"
std::string Exp(int exp);                           // "50/100"

// `text` broken into lines no wider than `widthEms` (ems of the font size): between words, and
// between any two full-width characters. Existing line breaks stay.
std::string Wrap(std::string_view text, float widthEms);

void Set(engine::Text* text, std::string value);
// Sets the text broken to the width of the text's own rectangle.
void SetWrapped(engine::Text* text, std::string_view value);
void Show(engine::SceneObject* obj, bool show);

}  // namespace lobby_text
