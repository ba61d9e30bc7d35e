// The create and join cards of the home screen and the operations they start.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app_backend.h"
#include "app_style.h"
#include "home_page.h"
#include "invite_code.h"
#include "text_rules.h"
#include "tovela/async/errors.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/text.h"
#include "tovela/controls/text_field.h"
#include "tovela/ui/layout.h"

namespace tovela::app {

using controls::Text;
using packages::FieldList;
using packages::FieldValue;
using packages::FieldWrite;

namespace {

// Equality on "inviteCode" in the families collection, capped at one record, so callers only ever
// see the first match.
packages::Query familyWithInviteCode(const std::string& code) {
  return packages::DocumentDatabase::collection(kFamiliesCollection)
      .whereEqualTo("inviteCode", FieldValue(code))
      .limit(1);
}

// A missing "members" counts as no members; anything but an array is a fault of the record.
bool listsMember(const packages::DocumentSnapshot& record, const std::string& userId) {
  const FieldValue* members = record.field("members");
  if (!members || members->isNull()) return false;
  // Null and absent were handled above; any other non-list value throws, so joinFamily reports it
  // through finishOperation instead of treating the user as a non-member and writing to the
  // record.
  if (members->kind() != codec::Kind::List) {
    throw std::runtime_error(std::string("the family's \"members\" field holds a ") +
                             codec::kindName(members->kind()) + ", not an array");
  }
  for (const FieldValue& member : members->asList()) {
    // Items that are not strings are skipped rather than rejected; a match needs exact,
    // case-sensitive equality with the uid.
    if (member.kind() == codec::Kind::String && member.asString() == userId) return true;
  }
  return false;
}

// The fields of a new family, in the order they are written.
std::vector<FieldWrite> newFamilyWrites(std::string name, const std::string& ownerId,
                                        const std::string& inviteCode) {
  std::vector<FieldWrite> writes;
  writes.push_back(FieldWrite::set("name", FieldValue(std::move(name))));
  writes.push_back(FieldWrite::set("ownerId", FieldValue(ownerId)));
  // The owner is the first and only member, and memberCount starts at 1 to match the one-element
  // array.
  writes.push_back(FieldWrite::set("members", FieldValue(FieldList{FieldValue(ownerId)})));
  writes.push_back(FieldWrite::set("memberCount", FieldValue(1)));
  writes.push_back(FieldWrite::set("inviteCode", FieldValue(inviteCode)));
  // createdAt is set by the server rather than the client clock; the home screen's families stream
  // orders by it, newest first.
  writes.push_back(FieldWrite::serverTimestamp("createdAt"));
  return writes;
}

std::vector<FieldWrite> joinWrites(const std::string& userId) {
  std::vector<FieldWrite> writes;
  // Both changes go in one update call: the array gains the uid and the count rises by one,
  // keeping memberCount in step with the members that newFamilyWrites started at 1.
  writes.push_back(FieldWrite::arrayUnion("members", FieldList{FieldValue(userId)}));
  writes.push_back(FieldWrite::increment("memberCount", 1));
  return writes;
}

// While busy the label is swapped for a fixed 20 by 20 spinner; a null spinner colour passes no
// colour to it.
ui::AnyView buttonLabel(bool busy, const std::string& label, std::optional<ui::Color> spinner) {
  if (busy) {
    return ui::SizedBox(
        {.width = 20,
         .height = 20,
         .child = controls::Spinner({.color = spinner, .size = 20, .strokeWidth = 2.5f})});
  }
  return Text({.text = label, .weight = ui::FontWeight::Bold});
}

}  // namespace

AppCard _HomePageState::_buildCreateCard(ui::BuildContext& context, const AppStrings& strings,
                                         const packages::AuthUser& user) {
  // start is only assigned while no create is running, so during one the button is given an empty
  // onPressed and a tap does not start a second create.
  std::function<void()> start;
  if (!creating_) {
    // The context and the user are captured by value, so the detached task keeps its own copies
    // after this build returns.
    start = [this, place = context, user] { createFamily(place, user).detach(); };
  }
  return AppCard(
      ui::Column({
          .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 16,
          .children = {ui::Align({.alignment = ui::Alignment::centerStart(),
                                  .child = SectionTitle(strings.createFamily(),
                                                        controls::icons::addHomeOutlined)}),
                       controls::TextField({
                           .controller = familyNameInput_,
                           .label = strings.familyName(),
                           .hint = strings.familyNameHint(),
                           .leadingIcon = controls::icons::groupOutlined,
                           .capitalization = ui::TextCapitalization::None,
                           .key = ui::Key("familyName"),
                       }),
                       controls::FilledButton({
                           .onPressed = start,
                           .child =
                               buttonLabel(creating_, strings.createFamilyButton(), style::kWhite),
                           .semanticLabel = strings.createFamilyButton(),
                       })},
      }),
      20);
}

AppCard _HomePageState::_buildJoinCard(ui::BuildContext& context, const AppStrings& strings,
                                       const packages::AuthUser& user) {
  std::function<void()> start;
  if (!joining_) {
    // Same guard as the create card but keyed on joining_, so a create and a join can run together
    // while neither can run twice.
    start = [this, place = context, user] { joinFamily(place, user).detach(); };
  }
  return AppCard(
      ui::Column({
          .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 16,
          .children = {ui::Align({.alignment = ui::Alignment::centerStart(),
                                  .child = SectionTitle(strings.joinFamily(),
                                                        controls::icons::groupAddOutlined)}),
                       controls::TextField({
                           .controller = inviteCodeInput_,
                           .label = strings.isFa() ? "کد دعوت" : "Invite code",
                           .hint = "TVL-ABC123",
                           .leadingIcon = controls::icons::vpnKeyOutlined,
                           .capitalization = ui::TextCapitalization::Characters,
                           .key = ui::Key("inviteCode"),
                       }),
                       controls::OutlinedButton({
                           .onPressed = start,
                           .child = buttonLabel(joining_, strings.joinFamilyButton(), std::nullopt),
                           .semanticLabel = strings.joinFamilyButton(),
                       })},
      }),
      20);
}

async::Task<std::string> _HomePageState::generateUniqueInviteCode() {
  // Draws codes until a lookup finds no family holding one; each try costs one backend read, and a
  // failing read leaves the loop by propagating into createFamily's catch.
  for (;;) {
    std::string candidate = drawInviteCode();
    // Arguments of awaited calls are named first: GCC 12 destroys temporaries that live
    // across a suspension twice.
    packages::Query lookup = familyWithInviteCode(candidate);
    packages::QuerySnapshot found = co_await AppBackend::instance().get(std::move(lookup));
    if (found.docs.empty()) co_return candidate;
  }
}

async::Task<> _HomePageState::createFamily(ui::BuildContext place, packages::AuthUser user) {
  auto self = keepAlive();
  // Strings are fixed from the locale at place now; a language switch during the operation does
  // not change the messages it shows.
  const AppStrings strings = AppStrings::of(place);
  std::string name = trimmed(familyNameInput_.text());
  // A whitespace-only name trims to empty and is refused here, before creating_ is set, so this
  // path has no flag to clear.
  if (name.empty()) {
    showAppSnackBar(place, strings.enterFamilyName());
    co_return;
  }
  setState([this] { creating_ = true; });

  // Captured as an exception_ptr so that one call after the try block handles success and failure
  // alike and clears creating_ in both cases.
  std::exception_ptr failure;
  try {
    const std::string code = co_await generateUniqueInviteCode();
    std::string collection = kFamiliesCollection;
    std::vector<FieldWrite> writes = newFamilyWrites(std::move(name), user.uid, code);
    co_await AppBackend::instance().add(std::move(collection), std::move(writes));
    // The add has already completed here, so the family exists even if the screen went away; only
    // the field clear and the message are skipped then.
    if (mounted()) {
      familyNameInput_.clear();
      // messagePlace falls back to the state's own context when the card's context is no longer
      // mounted.
      showAppSnackBar(messagePlace(place), strings.familyCreated() + " " + code);
    }
  } catch (...) {
    failure = std::current_exception();
  }

  finishOperation(place, failure, strings.createFamilyFailed(), &_HomePageState::creating_);
}

// The common end of creating and joining: a failure is reported while the screen is
// shown, and the operation's flag is cleared on every way out, also when reporting
// the failure throws (that error then leaves the operation).
void _HomePageState::finishOperation(const ui::BuildContext& place, std::exception_ptr failure,
                                     const std::string& failurePrefix, bool _HomePageState::*flag) {
  // Once the screen is gone the failure is neither shown nor rethrown, so the error ends here.
  if (failure && mounted()) {
    try {
      showAppSnackBar(messagePlace(place), failurePrefix + ": " + async::describeError(failure));
    } catch (...) {
      // Cleared before rethrowing; otherwise the button would keep its spinner and empty handler.
      if (mounted()) setState([this, flag] { this->*flag = false; });
      throw;
    }
  }
  if (mounted()) setState([this, flag] { this->*flag = false; });
}

async::Task<> _HomePageState::joinFamily(ui::BuildContext place, packages::AuthUser user) {
  auto self = keepAlive();
  const AppStrings strings = AppStrings::of(place);
  // The typed text is normalised before the lookup; an empty result, as from a blank field, is
  // refused below before joining_ is set.
  const std::string code = normalizeTypedInviteCode(inviteCodeInput_.text());
  if (code.empty()) {
    showAppSnackBar(place, strings.enterInviteCode());
    co_return;
  }
  setState([this] { joining_ = true; });

  std::exception_ptr failure;
  try {
    packages::Query lookup = familyWithInviteCode(code);
    packages::QuerySnapshot found = co_await AppBackend::instance().get(std::move(lookup));
    // No matching family: a message, no write, and failure stays null, so finishOperation only
    // clears the flag.
    if (found.docs.empty()) {
      if (mounted()) showAppSnackBar(messagePlace(place), strings.inviteCodeNotFound());
    } else if (const packages::DocumentSnapshot record = found.docs.front();
               listsMember(record, user.uid)) {
      if (mounted()) showAppSnackBar(messagePlace(place), strings.alreadyInFamily());
    } else {
      // A plain update: membership is not tested again when the write lands.
      packages::DocumentReference target = record.reference;
      std::vector<FieldWrite> writes = joinWrites(user.uid);
      co_await AppBackend::instance().update(std::move(target), std::move(writes));
      if (mounted()) {
        // The name comes from the record as read before the update; a missing or null name falls
        // back to the unnamed-family text.
        const FieldValue* name = record.field("name");
        const std::string familyName =
            name && !name->isNull() ? fieldText(*name) : strings.unnamedFamily();
        inviteCodeInput_.clear();
        showAppSnackBar(messagePlace(place), strings.joinedFamily() + " " + familyName);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }

  finishOperation(place, failure, strings.joinFamilyFailed(), &_HomePageState::joining_);
}

}  // namespace tovela::app
