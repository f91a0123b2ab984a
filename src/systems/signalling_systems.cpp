// SPDX-License-Identifier: GPL-3.0-or-later
// The registry: the built-in systems checked by the compiler, the variants checked as they are
// registered and kept, with the text their views point into, for the rest of the run.
#include "systems/signalling_systems.h"

#include <deque>
#include <memory>
#include <mutex>

#include "text/quoted_text.h"

namespace veltrano {
namespace {

// Built-in systems are checked while compiling, so a faulty table stops the build; variants go
// through the same FirstFault when RegisterSystem takes them. A registered variant is kept in a
// heap-allocated Variant whose position in the registry gives its type, so SystemOf and
// VariantCodeTable find it by number and SystemNamed by name. The registry's mutex guards each
// search and insertion. A definition handed out stays usable after the lock is released, since
// entries are neither changed nor removed.
constexpr bool Sound(const SignallingSystem& system) { return FirstFault(system).what.empty(); }
static_assert(Sound(systems::kR2System));
static_assert(Sound(systems::kClOclSystem));
static_assert(Sound(systems::kTclSystem));

// BuiltInSystem picks a row by position alone, so a row out of place in kBuiltInSystems would hand
// out the wrong system. This ties each row's own number to its position.
constexpr bool NumberedInOrder() {
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    if (BuiltInSystem(type).number != type) return false;
  }
  return true;
}
static_assert(NumberedInOrder());

// A variant as registered: its text, the views into it, its code table.
struct Variant {
  // The views are taken from the member text, as the argument has been moved from. The rules and
  // limits must be complete before view is built: its spans point into their storage, which a
  // later push_back could reallocate.
  explicit Variant(OwnedSystem owned) : text(std::move(owned)) {
    for (const OwnedSystem::Rule& rule : text.transitions) {
      rules.push_back({rule.from, rule.code, rule.pairs, rule.to});
    }
    for (const std::string& limit : text.limits) limits.emplace_back(limit);
    view = {text.number, text.name,      text.title,  text.short_name, {},
            rules,       text.idle_code, text.phases, limits};
    for (std::size_t c = 0; c < kCodeCount; ++c) view.meanings[c] = text.meanings[c];
    for (LineCode code = 0; code < kCodeCount; ++code) {
      std::string& line = lines[static_cast<std::size_t>(code)];
      WriteCodeLine(
          code, view.meanings[static_cast<std::size_t>(code)],
          [&line](std::string_view part) { line += part; },
          [&line](std::size_t count) { line.append(count, ' '); });
      // Taken only once the line is complete, because appending to the string could move its
      // characters.
      line_views[static_cast<std::size_t>(code)] = line;
    }
  }
  // A copy's views would still point into the object it was copied from. Deleting the copy also
  // leaves no implicit move, so a Variant stays where it was built.
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  OwnedSystem text;
  std::vector<Transition> rules;
  std::vector<std::string_view> limits;
  SignallingSystem view{};
  std::array<std::string, kCodeCount> lines;
  std::array<std::string_view, kCodeCount> line_views;
};

struct Registry {
  std::mutex mutex;
  std::deque<std::unique_ptr<const Variant>> variants;  // type kLastSignallingType + 1 on
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

const Variant* FindVariant(SignallingType type) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  // Type 4 gives index 0; a built-in type gives a negative index and finds nothing.
  const int index = type - kLastSignallingType - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= registry.variants.size()) return nullptr;
  return registry.variants[static_cast<std::size_t>(index)].get();
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> FaultText(const SignallingSystem& system) {
  const SystemFault fault = FirstFault(system);
  if (fault.what.empty()) return std::nullopt;
  if (!fault.of_rule) return std::string(fault.what);
  const Transition& rule = system.transitions[fault.rule];
  // Rules are counted from 1 in the message: index 2 reads "rule 3".
  return "rule " + std::to_string(fault.rule + 1) + " (" + std::string(PhaseName(rule.from)) +
         ", code " + std::to_string(rule.code) + " \"" + std::string(rule.pairs) + "\" to " +
         std::string(PhaseName(rule.to)) + "): " + std::string(fault.what);
}

const SignallingSystem& SystemOf(SignallingType type) {
  // Built-in systems are constant, so they are answered without taking the lock.
  if (IsSignallingType(type)) return BuiltInSystem(type);
  const Variant* variant = FindVariant(type);
  if (variant == nullptr) throw SystemError("no system is numbered " + std::to_string(type));
  return variant->view;
}

std::optional<SignallingType> SystemNamed(std::string_view name) {
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    if (BuiltInSystem(type).name == name) return type;
  }
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  for (std::size_t i = 0; i < registry.variants.size(); ++i) {
    if (registry.variants[i]->text.name == name) {
      return static_cast<SignallingType>(kLastSignallingType + 1 + static_cast<int>(i));
    }
  }
  return std::nullopt;
}

SignallingType RegisterSystem(OwnedSystem system) {
  if (system.name.empty() || IsNumber(system.name)) {
    throw SystemError("a variant's name is a word, not empty nor a number");
  }
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    if (BuiltInSystem(type).name == system.name) {
      throw SystemError(QuotedText(system.name) + " is the name of a built-in system");
    }
  }
  if (!IsSignallingType(system.number)) {
    throw SystemError("a variant varies one of the built-in systems 1 to 3");
  }
  // Built before the check, because FaultText reads the views, and before the lock, which then
  // covers only the search and the insertion.
  auto variant = std::make_unique<const Variant>(std::move(system));
  if (const std::optional<std::string> fault = FaultText(variant->view)) {
    throw SystemError(*fault);
  }
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  for (std::size_t i = 0; i < registry.variants.size(); ++i) {
    if (registry.variants[i]->text.name != variant->text.name) continue;
    // The whole definition is compared, not just the name. An equal one gets the type it already
    // has and the new Variant is dropped; a different one is refused, so a name leads to one
    // variant only.
    if (!(registry.variants[i]->text == variant->text)) {
      throw SystemError("another variant named " + QuotedText(variant->text.name) +
                        " is loaded already");
    }
    return static_cast<SignallingType>(kLastSignallingType + 1 + static_cast<int>(i));
  }
  registry.variants.push_back(std::move(variant));
  // The size is read after the insertion: the first variant makes it 1, which gives type 4.
  return static_cast<SignallingType>(kLastSignallingType +
                                     static_cast<int>(registry.variants.size()));
}

CodeTable VariantCodeTable(SignallingType type) {
  const Variant* variant = FindVariant(type);
  if (variant == nullptr) throw SystemError("no system is numbered " + std::to_string(type));
  return variant->line_views;
}

}  // namespace veltrano
