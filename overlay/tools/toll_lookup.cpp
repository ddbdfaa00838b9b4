// Entry 45: the toll lookup. The number in the current directory entry's
// phone field is read against the numbering plan of the library
// libphonenumber, whose offline geocoder names the place it belongs to;
// the toll class compares it with the user's own number (own_number).
//
// What reaches the lookup is digits only, with a "1" put in front of any
// number of more than seven digits that does not start with one. So a
// "+", an international prefix and a national prefix all arrive as bare
// digits, and the "1" may be the user's or the grab's. The ways of writing
// a number are tried in turn, and the first that the plan knows as a valid
// number is the one meant:
//   1. eleven digits starting with "1": a North American number with its
//      country code, (617) 555-0100 as typed in Boston;
//   2. the digits without the "1" the grab may have added, then as they
//      came, each read as
//      a. after "011", the North American international prefix, a number
//         with its country code (011 44 20 7946 0000);
//      b. after "00", the international prefix of most of the world, the
//         same (00 44 20 7946 0000);
//      c. a number as it is dialled within the own country (020 7946 0000
//         in London; the library also knows the own country's
//         international prefix there);
//      d. a number with its country code, its "+" lost (+44 20 7946 0000);
//      e. a local number within the own area code (555 0100 in Boston,
//         7946 0123 in London).
// A form of eight digits or fewer is tried as a local number before it is
// tried as one with a country code: that short, it is far more likely
// the user's neighbour than a small island's whole plan. Without an own
// number only the forms that carry their country code can be read.
//
// The same local area, the non-toll class:
//   - North America (country code 1): the same area code, the first three
//     digits; the plan has no finer rate areas to offer.
//   - Elsewhere: the same geographic area code, as the library measures
//     it. Where either number has none (a mobile, or a country that has no
//     area codes) the geocoder's descriptions of both must be the same, so
//     two numbers that both belong to one town or one whole country are
//     local and a mobile seen from a landline is not.
//   - A toll-free number of the own country is non-toll too: calling it
//     costs nothing.
// Another area or another country is a toll call; a number the plan does
// not know, or no own number set, is unknown.
#include "overlay/tools/toll_lookup.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>

#include "ground/dir_layouts.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/terminal/cp437.h"

namespace {

namespace pn = i18n::phonenumbers;

constexpr std::size_t kCityLength = 24;

const pn::PhoneNumberUtil& plan() { return *pn::PhoneNumberUtil::GetInstance(); }

const pn::PhoneNumberOfflineGeocoder& geocoder() {
  static const pn::PhoneNumberOfflineGeocoder instance;
  return instance;
}

// The number text means, read in region ("ZZ" when it must carry its
// country code); false when the plan does not know it as a valid number.
bool validNumber(const std::string& text, const std::string& region, pn::PhoneNumber& out) {
  pn::PhoneNumber number;
  if (plan().Parse(text, region, &number) != pn::PhoneNumberUtil::NO_PARSING_ERROR) return false;
  if (!plan().IsValidNumber(number)) return false;
  out = number;
  return true;
}

std::string nationalNumber(const pn::PhoneNumber& number) {
  std::string nsn;
  plan().GetNationalSignificantNumber(number, &nsn);
  return nsn;
}

// Empty when the number has none.
std::string areaCodeOf(const pn::PhoneNumber& number) {
  const std::string nsn = nationalNumber(number);
  if (number.country_code() == 1) return nsn.substr(0, 3);
  return nsn.substr(0, static_cast<std::size_t>(plan().GetLengthOfGeographicalAreaCode(number)));
}

// English, which code page 437 can show best.
std::string placeOf(const pn::PhoneNumber& number) {
  return geocoder().GetDescriptionForNumber(number, icu::Locale::getEnglish());
}

struct OwnNumber {
  pn::PhoneNumber number;
  std::string region;    // "US", "GB"
  std::string areaCode;  // empty when it has none
};

// The own number is written with its country code; "+" is optional.
bool readOwnNumber(std::string_view text, OwnNumber& out) {
  std::string written(text);
  const std::size_t first = written.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  if (written[first] != '+') written.insert(first, 1, '+');
  if (!validNumber(written, "ZZ", out.number)) return false;
  plan().GetRegionCodeForNumber(out.number, &out.region);
  out.areaCode = areaCodeOf(out.number);
  return true;
}

bool sameLocalArea(const pn::PhoneNumber& called, const OwnNumber& own) {
  if (called.country_code() != own.number.country_code()) return false;
  if (plan().GetNumberType(called) == pn::PhoneNumberUtil::TOLL_FREE) return true;
  const std::string area = areaCodeOf(called);
  if (!area.empty() && !own.areaCode.empty()) return area == own.areaCode;
  const std::string place = placeOf(called);
  return !place.empty() && place == placeOf(own.number);
}

// The readings a-e above of one form of the digits.
bool readForm(const std::string& form, const OwnNumber* own, pn::PhoneNumber& out) {
  if (form.starts_with("011") && validNumber('+' + form.substr(3), "ZZ", out)) return true;
  if (form.starts_with("00") && validNumber('+' + form.substr(2), "ZZ", out)) return true;
  if (own && validNumber(form, own->region, out)) return true;
  auto local = [&] {
    if (!own || own->areaCode.empty()) return false;
    std::string text(1, '+');
    text += std::to_string(own->number.country_code());
    text += own->areaCode;
    text += form;
    return validNumber(text, "ZZ", out);
  };
  if (form.size() <= 8 && local()) return true;
  if (validNumber('+' + form, "ZZ", out)) return true;
  return form.size() > 8 && local();
}

bool readDigits(const std::string& digits, const OwnNumber* own, pn::PhoneNumber& out) {
  if (digits.empty()) return false;
  if (digits.size() == 11 && digits[0] == '1' && validNumber('+' + digits, "ZZ", out)) return true;
  // More than seven digits when the "1" went in front, so at least nine now.
  if (digits.size() >= 9 && digits[0] == '1' && readForm(digits.substr(1), own, out)) return true;
  return readForm(digits, own, out);
}

// The geocoder's UTF-8 in code page 437: a letter the code page lacks
// loses its accent (Ã becomes A), anything else that it lacks becomes "?".
std::string inCodePage437(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decomposer = icu::Normalizer2::getNFDInstance(status);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  std::string out;
  for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    int byte = platform::unicodeToCp437(static_cast<char32_t>(c));
    icu::UnicodeString parts;
    if (byte < 0 && U_SUCCESS(status) && decomposer->getDecomposition(c, parts) && parts.length() > 0)
      byte = platform::unicodeToCp437(static_cast<char32_t>(parts.char32At(0)));
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace

bool ownNumberUsable(std::string_view text) {
  OwnNumber own;
  return readOwnNumber(text, own);
}

// The field normally holds digits only (the number grab puts them there);
// a directory entry's number as the user wrote it reads the same way.
std::int16_t entryTollLookup(OverlayArgs& args) {
  args.result.clear();
  OwnNumber own;
  const bool ownKnown = readOwnNumber(ownPhoneNumber.view(), own);
  std::string digits;
  for (const char c : currentDirEntry.common.phoneNumber.view())
    if (c >= '0' && c <= '9') digits.push_back(c);
  pn::PhoneNumber called;
  if (!readDigits(digits, ownKnown ? &own : nullptr, called)) return tollUnknown;
  args.result = inCodePage437(placeOf(called)).substr(0, kCityLength);
  if (!ownKnown) return tollUnknown;
  return sameLocalArea(called, own) ? tollNonToll : tollToll;
}
