// The home screen: app bar with the language toggle and sign-out, the welcome
// card, the create and join cards, and the live list of the person's families.
//
// Its state owns the two text controllers (released in dispose) and three flags:
// creating, joining and checking (the update check runs once per state, started
// by initState). Every redraw reads the signed-in user afresh, makes new texts,
// new cards and a new families stream. Operations that resume after the screen has
// gone finish their backend work and touch nothing of the screen. The screen
// never navigates. UI thread only.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "app_strings.h"
#include "shared_parts.h"
#include "tovela/async/stream.h"
#include "tovela/async/task.h"
#include "tovela/controls/text_editing_controller.h"
#include "tovela/locale/locale.h"
#include "tovela/packages/authentication.h"
#include "tovela/packages/document_database.h"
#include "tovela/ui/view.h"

namespace tovela::app {

inline constexpr float kHomeColumnMaxWidth = 980;
inline constexpr float kHomeSidePadding = 20;
inline constexpr float kCardRowSideBySideWidth = 760;
inline constexpr const char* kFamiliesCollection = "families";

class HomePage : public ui::StatefulView {
 public:
  HomePage(locale::Locale locale, LocaleChangeHandler onLocaleChange);
  const locale::Locale& locale() const { return locale_; }
  const LocaleChangeHandler& onLocaleChange() const { return onLocaleChange_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  locale::Locale locale_;
  LocaleChangeHandler onLocaleChange_;
};

class _HomePageState : public ui::State<HomePage> {
 public:
  void initState() override;
  ui::AnyView build(ui::BuildContext& context) override;
  void dispose() override;

  // A new live stream of the records whose "members" hold `userId`, newest first.
  async::Stream<packages::QuerySnapshot> userFamiliesStream(const std::string& userId);

  // The create and join cards, made anew on every layout of the card row.
  AppCard _buildCreateCard(ui::BuildContext& context, const AppStrings& strings,
                           const packages::AuthUser& user);
  AppCard _buildJoinCard(ui::BuildContext& context, const AppStrings& strings,
                         const packages::AuthUser& user);

  // Stores a new family owned by `user` with a free invite code.
  async::Task<> createFamily(ui::BuildContext place, packages::AuthUser user);
  // Adds `user` to the family whose invite code was typed.
  async::Task<> joinFamily(ui::BuildContext place, packages::AuthUser user);
  // Draws codes until one is carried by no record.
  async::Task<std::string> generateUniqueInviteCode();
  // Reads the version document and offers a newer download; never fails.
  async::Task<> checkForUpdate();

  bool creating() const { return creating_; }
  bool joining() const { return joining_; }
  bool checking() const { return checking_; }

 private:
  ui::AnyView buildWelcomeCard(const AppStrings& strings, const packages::AuthUser& user) const;
  ui::AnyView buildCardRow(const AppStrings& strings, const packages::AuthUser& user);
  ui::AnyView buildFamiliesList(const AppStrings& strings, const packages::AuthUser& user);
  void toggleLanguage() const;
  void showUpdateDialog(const ui::BuildContext& place, const std::string& offeredVersion,
                        const std::string& installedVersion, const std::string& downloadUrl);
  // Where an operation's messages go: its card's place, or the screen's own when the
  // card row has been laid out anew since.
  ui::BuildContext messagePlace(const ui::BuildContext& place);
  void finishOperation(const ui::BuildContext& place, std::exception_ptr failure,
                       const std::string& failurePrefix, bool _HomePageState::*flag);

  controls::TextEditingController familyNameInput_;
  controls::TextEditingController inviteCodeInput_;
  bool creating_ = false;
  bool joining_ = false;
  bool checking_ = true;
};

// The text form of a record's field value, as the family cards show it.
std::string fieldText(const packages::FieldValue& value);

}  // namespace tovela::app
