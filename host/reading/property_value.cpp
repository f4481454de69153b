/*
 * Turns the bytes of a property value into blocks of named properties, and copies the properties
 * the model knows into its own fields. ReadPropertyValue walks the blocks; a name table fills the
 * list of names by which ReadBlock and ReadEntry name their entries, so it has to come before the
 * blocks that use it. Each level tests a length against the bytes at hand before it reads or steps
 * on. The two Take functions run later, on properties already decoded.
 */
#include "reading/property_value.h"

#include <cstdint>

namespace mdbhost {

namespace {

constexpr char kSignature[] = {'K', 'K', 'D', '\0'};
constexpr size_t kSignatureSize = sizeof kSignature;
constexpr size_t kBlockHead = 6;
constexpr size_t kBlockTypeAt = 4;
constexpr uint16_t kNameTable = 0x80;
constexpr uint16_t kTableBlock = 0;
constexpr size_t kNameEntryHead = 6;  // its length, then the name's length
constexpr size_t kNameLengthAt = 4;   // from the name entry's start
constexpr size_t kEntryHead = 8;
constexpr size_t kEntryEngineAt = 2;
constexpr size_t kEntryTypeAt = 3;
constexpr size_t kEntryNameAt = 4;
constexpr size_t kEntryValueLengthAt = 6;
constexpr uint8_t kTypeText = 10;
constexpr uint8_t kTypeMemo = 12;

// The caller has to know that at + 1 lies within b. Each byte goes through uint8_t first, since a
// plain char of 0x80 or more may be negative and would spill ones into the higher bits.
uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t U32(std::string_view b, size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// The value's number, taken by its length.
int64_t NumberOf(std::string_view v) {
  switch (v.size()) {
    case 1:
      return static_cast<uint8_t>(v[0]);
    case 2:
      // The cast brings back the sign: the bytes FF FF come from U16 as 65535 and leave here as
      // -1.
      return static_cast<int16_t>(U16(v, 0));
    case 4:
      return static_cast<int32_t>(U32(v, 0));
    default:
      // Other lengths have no number; ReadEntry keeps the bytes beside it, so the value is not
      // lost.
      return 0;
  }
}

// Names are appended, so a second name table goes on with the numbers where the first ended. An
// empty name still takes up a number, which keeps those after it in place.
bool ReadNames(std::string_view block, TextDecoder &decoder, std::vector<std::string> *names) {
  for (size_t p = kBlockHead; p < block.size();) {
    if (p + 2 > block.size()) return false;
    const size_t n = U16(block, p);
    if (p + 2 + n > block.size()) return false;
    names->push_back(decoder.Decode(block.substr(p + 2, n)));
    p += 2 + n;
  }
  return true;
}

// One entry at p of the block; false when it runs past the block.
bool ReadEntry(std::string_view block, size_t p, const std::vector<std::string> &names,
               TextDecoder &decoder, Property *out, size_t *length) {
  if (p + kEntryHead > block.size()) return false;
  *length = U16(block, p);
  const size_t valueLength = U16(block, p + kEntryValueLengthAt);
  // The least length of 8 also keeps ReadBlock's loop moving, as it steps on by *length. An entry
  // of 12 bytes has room for a value of 4; a value of 5 would need 13 and fails.
  if (*length < kEntryHead || p + *length > block.size() || kEntryHead + valueLength > *length) {
    return false;
  }
  const size_t name = U16(block, p + kEntryNameAt);
  // A number beyond the name table does not fail the entry: number 7 without a name becomes
  // "property 7".
  out->name = name < names.size() ? names[name] : "property " + std::to_string(name);
  out->engine = block[p + kEntryEngineAt] != 0;
  out->type = static_cast<uint8_t>(block[p + kEntryTypeAt]);
  const std::string_view value = block.substr(p + kEntryHead, valueLength);
  if (out->type == kTypeText || out->type == kTypeMemo) {
    out->text = decoder.Decode(value);
  } else {
    out->number = NumberOf(value);
    out->bytes.assign(value.begin(), value.end());
  }
  return true;
}

bool ReadBlock(std::string_view block, uint16_t type, const std::vector<std::string> &names,
               TextDecoder &decoder, PropertyBlock *out) {
  if (block.size() < kBlockHead + kNameEntryHead) return false;
  const size_t entry = U32(block, kBlockHead);
  const size_t n = U16(block, kBlockHead + kNameLengthAt);
  // entry is known to be at least 6 before 6 is taken from it; the subtraction is unsigned and
  // would otherwise wrap to a huge limit for n. A name entry of 10 bytes leaves 4 for the name.
  if (entry < kNameEntryHead || kBlockHead + entry > block.size() || n > entry - kNameEntryHead) {
    return false;
  }
  out->table = type == kTableBlock;
  out->column = decoder.Decode(block.substr(kBlockHead + kNameEntryHead, n));
  // Properties go into out as they are read, so on false it still holds those before the bad
  // entry.
  for (size_t p = kBlockHead + entry; p < block.size();) {
    Property property;
    size_t length = 0;
    if (!ReadEntry(block, p, names, decoder, &property, &length)) return false;
    out->properties.push_back(std::move(property));
    p += length;
  }
  return true;
}

}  // namespace

bool ReadPropertyValue(std::string_view bytes, TextDecoder &decoder,
                       std::vector<PropertyBlock> *blocks) {
  // A value shorter than the signature gives a shorter substr, which compares unequal. The size is
  // passed along because the signature holds a zero byte, where a plain C string would end.
  if (bytes.substr(0, kSignatureSize) != std::string_view(kSignature, kSignatureSize)) return false;
  std::vector<std::string> names;
  for (size_t p = kSignatureSize; p < bytes.size();) {
    if (p + kBlockHead > bytes.size()) return false;
    const size_t length = U32(bytes, p);
    // Measured against the bytes left, so that no sum can overflow. The lower limit makes sure
    // that p moves on and that the type at +4 lies within the block.
    if (length < kBlockHead || length > bytes.size() - p) return false;
    const std::string_view block = bytes.substr(p, length);
    const uint16_t type = static_cast<uint16_t>(U16(block, kBlockTypeAt));
    if (type == kNameTable) {
      if (!ReadNames(block, decoder, &names)) return false;
    } else {
      PropertyBlock b;
      const bool whole = ReadBlock(block, type, names, decoder, &b);
      // Stored before whole is tested, so that a damaged block keeps what was read of it.
      blocks->push_back(std::move(b));
      if (!whole) return false;
    }
    p += length;
  }
  return true;
}

// The whole list is kept in column->properties, known names or not. Where a name comes twice the
// later value wins, except for Required.
void TakeColumnProperties(const std::vector<Property> &properties, ColumnStructure *column) {
  for (const Property &p : properties) {
    column->properties.push_back(p);
    const bool text = p.type == kTypeText || p.type == kTypeMemo;
    if (p.name == "Required") {
      // Required can only switch the mark on: a column already marked as required stays so when
      // the property is 0.
      column->required = column->required || p.number != 0;
    } else if (p.name == "AllowZeroLength") {
      column->allowZeroLength = p.number != 0;
    } else if (p.name == "DecimalPlaces" && !text) {
      column->decimalPlaces = static_cast<int>(p.number);
    } else if (!text) {
      continue;
    } else if (p.name == "DefaultValue") {
      column->defaultValue = p.text;
    } else if (p.name == "ValidationRule") {
      column->validationRule = p.text;
    } else if (p.name == "ValidationText") {
      column->validationText = p.text;
    } else if (p.name == "Description") {
      column->description = p.text;
    } else if (p.name == "Caption") {
      column->caption = p.text;
    } else if (p.name == "InputMask") {
      column->inputMask = p.text;
    } else if (p.name == "Format") {
      column->format = p.text;
    }
  }
}

void TakeTableProperties(const std::vector<Property> &properties, TableStructure *table) {
  for (const Property &p : properties) {
    table->properties.push_back(p);
    // ReadEntry fills text for these two types only, so another type under one of these names must
    // not overwrite a field.
    if (p.type != kTypeText && p.type != kTypeMemo) continue;
    if (p.name == "Description") table->description = p.text;
    if (p.name == "ValidationRule") table->validationRule = p.text;
    if (p.name == "ValidationText") table->validationText = p.text;
  }
}

}  // namespace mdbhost
