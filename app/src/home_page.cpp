/*
 * Builds the signed-in home screen and turns family records into cards. build reads the current
 * user from AppBackend on each pass and shows a not-found page without one. Otherwise it stacks a
 * welcome card, the create and join cards laid out by the available width, and a live list fed by
 * a snapshots stream of the families whose members array contains the user. fieldText turns any
 * stored field value into display text and is also used by joinFamily. The state starts an update
 * check in initState, and toggleLanguage hands a new locale to the owner through the handler given
 * to HomePage.
 */
#include "home_page.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "app_backend.h"
#include "app_style.h"
#include "splash_gate.h"
#include "tovela/async/task.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/decorated_box.h"
#include "tovela/controls/page.h"
#include "tovela/controls/stream_view.h"
#include "tovela/controls/text.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app {

using controls::Icon;
using controls::Text;
using packages::FieldValue;

namespace {

// A field counts as absent when the record has no such key or holds null under it.
const FieldValue* presentField(const packages::DocumentSnapshot& record, const std::string& name) {
  const FieldValue* value = record.field(name);
  return value && !value->isNull() ? value : nullptr;
}

ui::AnyView badge(const AppStrings& strings, bool owner) {
  return controls::DecoratedBox({
      .color = owner ? style::kOwnerFill : style::kMemberFill,
      .radius = 10,
      .padding = ui::EdgeInsets::symmetric(10, 5),
      .child = Text({.text = owner ? strings.owner() : strings.member(),
                     .fontSize = 12,
                     .weight = ui::FontWeight::Bold,
                     .color = owner ? style::kOwnerText : style::kMemberText}),
  });
}

ui::AnyView familyCard(const AppStrings& strings, const packages::DocumentSnapshot& record,
                       const std::string& userId) {
  const FieldValue* name = presentField(record, "name");
  const FieldValue* memberCount = presentField(record, "memberCount");
  const FieldValue* inviteCode = presentField(record, "inviteCode");
  const FieldValue* ownerId = presentField(record, "ownerId");
  // Without an ownerId the compared text is empty, so the badge reads member for any non-empty
  // uid; a non-string ownerId is compared through its fieldText form.
  const bool owner = (ownerId ? fieldText(*ownerId) : std::string()) == userId;

  ui::AnyView tile = controls::DecoratedBox({
      .gradient = controls::Gradient{.colors = {style::kPaleBlue, ui::Color::fromRgb(0xBBDEFB)}},
      .radius = 14,
      .child = ui::SizedBox({.width = 52,
                             .height = 52,
                             .child = ui::Center(Icon({.icon = controls::icons::familyRestroom,
                                                       .size = 26,
                                                       .color = style::kBrandBlue}))}),
  });
  // A missing count shows "0" and a missing code shows "-"; an integer memberCount of 3 gives
  // "Members: 3" through fieldText.
  ui::AnyView details = ui::Column({
      .crossAxisAlignment = ui::CrossAxisAlignment::Start,
      .mainAxisSize = ui::MainAxisSize::Min,
      .spacing = 4,
      .children = {Text({.text = name ? fieldText(*name) : strings.unnamedFamily(),
                         .fontSize = 18,
                         .weight = ui::FontWeight::ExtraBold,
                         .color = style::kDarkGrey}),
                   Text({.text = strings.members() + ": " +
                                 (memberCount ? fieldText(*memberCount) : std::string("0")),
                         .fontSize = 13,
                         .color = style::kGrey}),
                   Text({.text = strings.inviteCode() + ": " +
                                 (inviteCode ? fieldText(*inviteCode) : std::string("-")),
                         .fontSize = 13,
                         .color = style::kGrey})},
  });
  // Expanded gives the details whatever width the 52-wide tile and the badge leave.
  return AppCard(ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                          .spacing = 14,
                          .children = {tile, ui::Expanded(details), badge(strings, owner)}}),
                 16);
}

}  // namespace

// Recurses through lists and maps; a list holding 1, "a" and true gives "[1, a, true]". Strings
// come out without quotes, timestamps as their microsecond count, and bytes only as the word
// "bytes".
std::string fieldText(const FieldValue& value) {
  switch (value.kind()) {
    case codec::Kind::Null:
      return "null";
    case codec::Kind::Bool:
      return value.asBool() ? "true" : "false";
    case codec::Kind::Int:
      return std::to_string(value.asInt());
    case codec::Kind::Double: {
      char buffer[32];
      // %g keeps six significant digits and drops trailing zeros, so 2.5 gives "2.5" and 1234567.0
      // gives "1.23457e+06"; 32 bytes hold any %g result.
      std::snprintf(buffer, sizeof buffer, "%g", value.asDouble());
      return buffer;
    }
    case codec::Kind::String:
      return value.asString();
    case codec::Kind::Timestamp:
      return std::to_string(value.asTimestamp().microseconds());
    case codec::Kind::List: {
      std::string text = "[";
      for (const FieldValue& item : value.asList()) {
        // size() > 1 means something already follows the opening bracket, so the separator goes
        // before every item but the first.
        if (text.size() > 1) text += ", ";
        text += fieldText(item);
      }
      return text + "]";
    }
    case codec::Kind::Map: {
      std::string text = "{";
      for (const auto& [key, item] : value.asMap()) {
        if (text.size() > 1) text += ", ";
        text += key + ": " + fieldText(item);
      }
      return text + "}";
    }
    case codec::Kind::Bytes:
      return "bytes";
  }
  // Reached only for a kind value outside the enumerators; it yields an empty string.
  return {};
}

HomePage::HomePage(locale::Locale locale, LocaleChangeHandler onLocaleChange)
    : locale_(std::move(locale)), onLocaleChange_(std::move(onLocaleChange)) {}

std::shared_ptr<ui::StateBase> HomePage::createState() const {
  return std::make_shared<_HomePageState>();
}

// Detached, so the first build does not wait for it; the welcome card's chip shows the checking
// text while checking_ is set.
void _HomePageState::initState() {
  checkForUpdate().detach();
}

// Only the two text controllers are released; detached create, join and update tasks go on, and
// the operations test mounted() after each suspension before touching the screen.
void _HomePageState::dispose() {
  familyNameInput_.dispose();
  inviteCodeInput_.dispose();
}

async::Stream<packages::QuerySnapshot> _HomePageState::userFamiliesStream(
    const std::string& userId) {
  // Called on every build of the list, and each call opens a new live stream, ordered newest
  // createdAt first.
  return AppBackend::instance().snapshots(
      packages::DocumentDatabase::collection(kFamiliesCollection)
          .whereArrayContains("members", FieldValue(userId))
          .orderBy("createdAt", packages::SortDirection::Descending));
}

void _HomePageState::toggleLanguage() const {
  // Flips between exactly "fa" and "en" and passes the new locale to the handler given to
  // HomePage; nothing in this state changes its own locale.
  const bool persian = view().locale().languageCode() == "fa";
  view().onLocaleChange()(locale::Locale(persian ? "en" : "fa"));
}

ui::BuildContext _HomePageState::messagePlace(const ui::BuildContext& place) {
  // The place captured at tap time belongs to the LayoutBuilder below this state and can be
  // unmounted by the end of an operation while the state is not; messages then go through the
  // state's own context.
  return place.mounted() ? place : context();
}

ui::AnyView _HomePageState::build(ui::BuildContext& context) {
  // The text direction follows the same isFa test as the strings, so Persian content lays out
  // right to left.
  const AppStrings strings = AppStrings::of(context);
  const ui::TextDirection direction =
      strings.isFa() ? ui::TextDirection::RightToLeft : ui::TextDirection::LeftToRight;
  // Read synchronously on each build; this state does not listen to authStateChanges itself.
  const std::optional<packages::AuthUser> user = AppBackend::instance().currentUser();
  if (!user) {
    return ui::Directionality({
        .direction = direction,
        .child = controls::Page({.body = ui::Center(Text(strings.noUserFound()))}),
    });
  }

  // Sign-out is started and detached: nothing here awaits it or shows its failure.
  controls::AppBarProps appBar{
      .title = ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                        .spacing = 10,
                        .children = {logoTile(36, 10), Text({.text = strings.tovelaHome(),
                                                             .fontSize = 20,
                                                             .weight = ui::FontWeight::Bold,
                                                             .color = style::kDarkGrey})}}),
      .actions = {controls::IconButton({.icon = controls::icons::language,
                                        .onPressed = [this] { toggleLanguage(); },
                                        .tooltip = strings.changeLanguage(),
                                        .color = style::kBrandBlue,
                                        .key = ui::Key("changeLanguage")}),
                  controls::IconButton(
                      {.icon = controls::icons::logout,
                       .onPressed = [] { AppBackend::instance().signOut().detach(); },
                       .tooltip = strings.logout(),
                       .color = style::kBrandBlue,
                       .key = ui::Key("logout")}),
                  ui::SizedBox({.width = 8})},
  };

  // The column is capped at kHomeColumnMaxWidth and aligned to the top centre, so wide windows get
  // side margins instead of stretched cards.
  ui::AnyView body = ui::ScrollView(ui::Align({
      .alignment = ui::Alignment::topCenter(),
      .child = ui::ConstrainedBox({
          .constraints = {.maxWidth = kHomeColumnMaxWidth},
          .child = ui::Padding({
              .padding = {kHomeSidePadding, 20, kHomeSidePadding, 28},
              .child = ui::Column({
                  .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                  .mainAxisSize = ui::MainAxisSize::Min,
                  .spacing = 18,
                  .children = {buildWelcomeCard(strings, *user), buildCardRow(strings, *user),
                               Text({.text = strings.myFamilies(),
                                     .fontSize = 22,
                                     .weight = ui::FontWeight::ExtraBold,
                                     .color = style::kDarkGrey}),
                               buildFamiliesList(strings, *user)},
              }),
          }),
      }),
  }));

  return ui::Directionality({
      .direction = direction,
      .child = controls::Page({.appBar = std::move(appBar), .body = std::move(body)}),
  });
}

ui::AnyView _HomePageState::buildWelcomeCard(const AppStrings& strings,
                                             const packages::AuthUser& user) const {
  // An account without an email shows "-" after the logged-in label.
  const std::string email = user.email ? *user.email : std::string("-");
  return AppCard(
      ui::Column({
          .crossAxisAlignment = ui::CrossAxisAlignment::Start,
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 10,
          .children = {Text({.text = strings.welcomeBack(),
                             .fontSize = 24,
                             .weight = ui::FontWeight::ExtraBold,
                             .color = style::kWhite}),
                       Text({.text = strings.loggedInAs() + " " + email,
                             .fontSize = 15,
                             .color = style::kWhite}),
                       ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                                .spacing = 8,
                                .children = {_InfoChip(controls::icons::familyRestroom,
                                                       strings.privateFamilySpace()),
                                             _InfoChip(controls::icons::verifiedUser,
                                                       checking_ ? strings.checkingUpdates()
                                                                 : strings.appReady())}})},
      }),
      22,
      controls::Gradient{
          .begin = {-1, -1}, .end = {1, 1}, .colors = {style::kBrandBlue, style::kLightBlue}});
}

ui::AnyView _HomePageState::buildCardRow(const AppStrings& strings,
                                         const packages::AuthUser& user) {
  // LayoutBuilder builds both cards with its own context whenever the constraints change; that
  // context is what the create and join lambdas capture as place.
  return ui::LayoutBuilder(
      [this, strings, user](ui::BuildContext& context, const ui::BoxConstraints& constraints) {
        AppCard create = _buildCreateCard(context, strings, user);
        AppCard join = _buildJoinCard(context, strings, user);
        // At or above kCardRowSideBySideWidth the cards share one row in equal parts; below it
        // they stack at full width.
        if (constraints.maxWidth >= kCardRowSideBySideWidth) {
          return ui::AnyView(ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                                      .spacing = 16,
                                      .children = {ui::Expanded(create), ui::Expanded(join)}}));
        }
        return ui::AnyView(ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                       .mainAxisSize = ui::MainAxisSize::Min,
                                       .spacing = 16,
                                       .children = {create, join}}));
      });
}

ui::AnyView _HomePageState::buildFamiliesList(const AppStrings& strings,
                                              const packages::AuthUser& user) {
  // Copied so that the builder lambda, which runs after this call returns, holds its own string.
  const std::string userId = user.uid;
  return controls::StreamView<packages::QuerySnapshot>({
      .stream = userFamiliesStream(userId),
      .builder = [strings, userId](ui::BuildContext&,
                                   const controls::AsyncSnapshot<packages::QuerySnapshot>& snapshot)
          -> ui::AnyView {
        // Waiting means the new stream has delivered no event yet; a spinner stands in until the
        // first snapshot.
        if (snapshot.isWaiting()) {
          return ui::Padding(
              {.padding = ui::EdgeInsets::all(24), .child = ui::Center(controls::Spinner())});
        }
        if (snapshot.hasError()) {
          // A stream error replaces the whole list with the raw error text rather than an
          // AppStrings message.
          return AppCard(
              Text({.text = "Error: " + snapshot.errorText(), .color = style::kErrorRed}), 18);
        }
        // A static empty vector gives the reference below something to bind to when the snapshot
        // carries no data.
        static const std::vector<packages::DocumentSnapshot> kNone;
        const std::vector<packages::DocumentSnapshot>& records =
            snapshot.hasData() ? snapshot.data().docs : kNone;
        if (records.empty()) {
          return AppCard(ui::Center(Text({.text = strings.noFamiliesYet(),
                                          .color = style::kGrey,
                                          .align = ui::TextAlign::Center})),
                         24);
        }
        std::vector<ui::AnyView> cards;
        cards.reserve(records.size());
        for (const packages::DocumentSnapshot& record : records) {
          // One card per record, in the stream's order, newest createdAt first.
          cards.push_back(familyCard(strings, record, userId));
        }
        return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                           .mainAxisSize = ui::MainAxisSize::Min,
                           .spacing = 12,
                           .children = std::move(cards)});
      },
  });
}

}  // namespace tovela::app
