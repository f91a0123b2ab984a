// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system_variant.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/limits.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

using json = nlohmann::json;

// Builds a signalling system from a JSON variant file: a copy of a built-in system, changed by
// what the file gives, then registered. LoadVariant runs VariantReading once over the text, and
// the reading steps write into the one variant_ that Read hands back. The steps depend on each
// other: the base needs the name, and the rules need the base and its meanings. A refused file
// ends the reading with an AnalysisError that begins with the file's name, before anything is
// registered.
constexpr std::string_view kKeys[] = {"name",     "varies", "about",   "short_name", "idle_code",
                                      "meanings", "remove", "replace", "add",        "limits"};

// A name that --system takes and a file can be named after: letters, digits, '-' and '_'.
bool IsVariantName(std::string_view name) {
  // A name of digits alone is refused, since --system would take a short one such as 2 for a
  // system's number.
  if (name.empty() || name.find_first_not_of("0123456789") == std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

class VariantReading {
 public:
  // Keeps views only, so the file name and the text must outlive the call to Read.
  VariantReading(std::string_view file, std::string_view text) : file_(file), text_(text) {}

  OwnedSystem Read() {
    const json root = Parse();
    for (const auto& [key, value] : root.items()) {
      // A misspelt key, such as limit for limits, stops the reading here; ignored, it would leave
      // the base's values in force unnoticed.
      if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
        Fail("unknown key " + QuotedText(key) + " (name, varies, about, short_name, idle_code, " +
             "meanings, remove, replace, add, limits)");
      }
    }
    // The order is fixed here, whatever the order in the file. ReadBase fills variant_ from the
    // built-in system, so a step that changes a part has to follow it or its change would be
    // overwritten; it also uses the name, so ReadName comes first.
    ReadName(root);
    ReadBase(root);
    if (root.contains("short_name"))
      variant_.short_name = ShownString(root["short_name"], "short_name");
    ReadMeanings(root);
    if (root.contains("idle_code")) variant_.idle_code = Code(root["idle_code"], "\"idle_code\"");
    // Removing before adding lets a file drop a rule and add another for the same phase and code.
    ReadRules(root, "remove");
    ReadRules(root, "replace");
    ReadRules(root, "add");
    ReadLimits(root);
    return std::move(variant_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw AnalysisError(ShownText(file_) + ": " + what);
  }

  json Parse() const {
    json root;
    try {
      root = json::parse(text_);
    } catch (const json::exception& error) {  // a syntax error, a number out of range
      // The library's text starts with a tag such as [json.exception.parse_error.101], which is
      // cut off together with the space behind it.
      std::string what = error.what();
      const std::size_t end_of_tag = what.find("] ");
      if (end_of_tag != std::string::npos) what.erase(0, end_of_tag + 2);
      // What the parser read last is the file's own bytes: left out of the one line.
      const std::size_t last_read = what.find("; last read");
      if (last_read != std::string::npos) what.erase(last_read);
      Fail("not JSON: " + what);
    }
    if (!root.is_object()) Fail("the file holds no JSON object");
    return root;
  }

  std::string String(const json& value, std::string_view key) const {
    if (!value.is_string()) Fail(QuotedText(key) + " is a text");
    return value.get<std::string>();
  }

  // A text the outputs show (a meaning, the short name): nothing in it drives a terminal.
  std::string ShownString(const json& value, std::string_view key) const {
    std::string text = String(value, key);
    // The cast matters where char is signed: the bytes of UTF-8 letters outside ASCII would be
    // negative there and count as below 0x20.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      Fail(QuotedText(key) + " " + QuotedText(text) + ": a text without control characters");
    }
    return text;
  }

  LineCode Code(const json& value, const std::string& where) const {
    // The range is checked on long long, before the cast to LineCode could cut a large number down
    // to one that looks valid. A value written 3.0 is refused, as the parser holds it as a
    // floating-point number.
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() >= kCodeCount) {
      Fail(where + ": a LineCode is a number 0 to 15");
    }
    return static_cast<LineCode>(value.get<long long>());
  }

  void ReadName(const json& root) {
    if (!root.contains("name")) Fail("\"name\" is missing: the variant's name, for --system");
    variant_.name = String(root["name"], "name");
    if (!IsVariantName(variant_.name)) {
      Fail("\"name\" " + QuotedText(variant_.name) +
           " is no name: give a word of letters, digits, - and _");
    }
  }

  void ReadBase(const json& root) {
    if (!root.contains("varies")) Fail("\"varies\" is missing: the system it varies (r2, cl, tcl)");
    const json& varies = root["varies"];
    std::optional<SignallingType> base;
    // The clamp comes before the cast to int, so that 4294967297 becomes 4 and is refused instead
    // of being narrowed to 1.
    if (varies.is_number_integer() &&
        IsSignallingType(static_cast<int>(std::clamp(varies.get<long long>(), -1LL, 4LL)))) {
      base = static_cast<SignallingType>(varies.get<long long>());
    } else if (varies.is_string()) {
      base = SystemNamed(varies.get<std::string>());
    }
    if (!base || !IsSignallingType(*base)) {
      Fail("\"varies\": no built-in system is named " +
           (varies.is_string() ? QuotedText(varies.get<std::string>()) : "so") +
           " (r2, cl, tcl, or 1 to 3)");
    }
    if (BuiltInSystem(*base).name == variant_.name) {
      Fail("\"name\" " + QuotedText(variant_.name) + " is the name of the built-in system");
    }
    const SignallingSystem& system = BuiltInSystem(*base);
    variant_.number = system.number;
    variant_.title = system.title;
    // For a variant named fast this is the base's short name followed by (fast); a short_name in
    // the file replaces it later in Read.
    variant_.short_name = std::string(system.short_name) + " (" + variant_.name + ")";
    for (std::size_t c = 0; c < kCodeCount; ++c) variant_.meanings[c] = system.meanings[c];
    for (const Transition& rule : system.transitions) {
      variant_.transitions.push_back({rule.from, rule.code, std::string(rule.pairs), rule.to});
    }
    variant_.idle_code = system.idle_code;
    variant_.phases.assign(system.phases.begin(), system.phases.end());
    variant_.limits.assign(system.limits.begin(), system.limits.end());
  }

  void ReadMeanings(const json& root) {
    if (!root.contains("meanings")) return;
    const json& meanings = root["meanings"];
    if (!meanings.is_object()) Fail("\"meanings\" is an object: LineCode -> meaning");
    for (const auto& [key, value] : meanings.items()) {
      const std::string where = "\"meanings\" " + QuotedText(key);
      // At most two digits reach std::stoi, so it cannot overflow; 05 passes as code 5, and 16 is
      // refused.
      if (key.empty() || key.size() > 2 ||
          key.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(key) >= kCodeCount) {
        Fail(where + ": a LineCode is a number 0 to 15");
      }
      variant_.meanings[static_cast<std::size_t>(std::stoi(key))] = ShownString(value, "meanings");
    }
  }

  Phase PhaseNamed(const json& rule, std::string_view key, const std::string& where) const {
    if (!rule.contains(key)) Fail(where + ": " + QuotedText(key) + " is missing");
    const std::string name = String(rule[std::string(key)], key);
    const std::optional<Phase> phase = PhaseOfName(name);
    if (!phase) Fail(where + ": no phase is named " + QuotedText(name));
    return *phase;
  }

  // A rule as its list gives it, its pairs checked against its code.
  OwnedSystem::Rule RuleOfList(const json& item, std::string_view list, std::size_t index) const {
    const std::string where = QuotedText(list) + " rule " + std::to_string(index + 1);
    if (!item.is_object())
      Fail(where + " is an object: from, code, pairs" + (list == "remove" ? "" : ", to"));
    OwnedSystem::Rule rule{PhaseNamed(item, "from", where), 0, "", Phase::kUnknown};
    if (!item.contains("code")) Fail(where + ": \"code\" is missing");
    rule.code = Code(item["code"], where);
    if (!item.contains("pairs")) Fail(where + ": \"pairs\" is missing");
    rule.pairs = String(item["pairs"], "pairs");
    const std::string named = where + " (" + std::string(PhaseName(rule.from)) + ", code " +
                              std::to_string(rule.code) + ")";
    // The pairs only repeat the code, so a slip in either one shows up here instead of making a
    // rule for the wrong code.
    if (rule.pairs != PairsOf(rule.code)) {
      Fail(named + ": its pairs " + QuotedText(rule.pairs) + " are not its code's bits " +
           QuotedText(PairsOf(rule.code)));
    }
    if (list != "remove") rule.to = PhaseNamed(item, "to", where);
    // The meanings are those left by ReadMeanings, so a file may give a new code its meaning and
    // add rules for it.
    if (list != "remove" && variant_.meanings[static_cast<std::size_t>(rule.code)].empty()) {
      Fail(named + ": its code has no meaning in the system");
    }
    return rule;
  }

  void ReadRules(const json& root, std::string_view list) {
    const std::string key(list);
    if (!root.contains(key)) return;
    if (!root[key].is_array()) Fail(QuotedText(list) + " is a list of rules");
    std::vector<OwnedSystem::Rule>& rules = variant_.transitions;
    for (std::size_t i = 0; i < root[key].size(); ++i) {
      const OwnedSystem::Rule rule = RuleOfList(root[key][i], list, i);
      // Phase and code identify a rule, as the pairs follow from the code. The search runs over
      // the list as changed so far, so two add entries for the same phase and code fail at the
      // second.
      const auto same = std::find_if(rules.begin(), rules.end(), [&](const auto& r) {
        return r.from == rule.from && r.code == rule.code;
      });
      const std::string named = QuotedText(list) + " rule " + std::to_string(i + 1) + " (" +
                                std::string(PhaseName(rule.from)) + ", code " +
                                std::to_string(rule.code) + ")";
      if (list == "add" && same != rules.end()) {
        Fail(named + ": the system has a rule for that phase and code; replace it");
      }
      if (list != "add" && same == rules.end()) Fail(named + ": the system has no such rule");
      if (list == "remove") {
        rules.erase(same);
      } else if (list == "replace") {
        same->to = rule.to;
      } else {
        rules.push_back(rule);
      }
      if (list != "remove") UsePhases(rule);
    }
  }

  // Keeps the phase list in step with the rules: a phase that an added or replaced rule brings in
  // is entered once, and the list is then sorted by the values of Phase.
  void UsePhases(const OwnedSystem::Rule& rule) {
    std::vector<Phase>& phases = variant_.phases;
    for (const Phase phase : {rule.from, rule.to}) {
      if (std::find(phases.begin(), phases.end(), phase) == phases.end()) phases.push_back(phase);
    }
    std::sort(phases.begin(), phases.end());
  }

  void ReadLimits(const json& root) {
    if (!root.contains("limits")) return;
    const json& limits = root["limits"];
    if (!limits.is_array()) Fail("\"limits\" is a list of NAME=VALUE, as --limit takes them");
    // A trial object, dropped at the end: it only shows whether the settings can be used. The
    // variant keeps their texts, the form that UnderSystem takes.
    Limits checked;
    try {
      for (const json& limit : limits) {
        // The file's settings go behind the base's, so that, applied in order, they win over a
        // base setting of the same limit.
        variant_.limits.push_back(String(limit, "limits"));
        checked.Apply(variant_.limits.back());
      }
      checked.CheckRanges();
    } catch (const AnalysisError& error) {
      Fail(std::string("\"limits\": ") + error.what());
    }
  }

  std::string_view file_;
  std::string_view text_;
  OwnedSystem variant_;
};

}  // namespace

SignallingType LoadVariant(std::string_view file, std::string_view text) {
  OwnedSystem variant = VariantReading(file, text).Read();
  try {
    return RegisterSystem(std::move(variant));
  } catch (const SystemError& error) {
    // Turning SystemError into AnalysisError puts the file's name in front and leaves ChooseSystem
    // one type to catch for a refused variant.
    throw AnalysisError(ShownText(file) + ": " + error.what());
  }
}

}  // namespace veltrano::analysis
