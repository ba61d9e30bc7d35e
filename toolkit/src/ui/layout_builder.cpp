// The view that builds from its constraints: its element builds the child during layout.
#include "elements.h"
#include "tovela/ui/layout.h"

namespace tovela::ui {

namespace {

class LayoutBuilderElement;

class RenderLayoutBuilder final : public RenderBox {
 public:
  // Back link set in firstBuild; performLayout builds the child through it.
  LayoutBuilderElement* element_ = nullptr;
  // True from birth, so the first layout always builds.
  bool needsBuild_ = true;

 protected:
  void performLayout() override;

 private:
  // Constraints of the last build; empty until the first build.
  std::optional<BoxConstraints> builtFor_;
};

class LayoutBuilderElement final : public RenderObjectElement {
 public:
  void visitChildren(const std::function<void(Element&)>& visit) const override {
    if (child_) visit(*child_);
  }

  void buildFor(const BoxConstraints& constraints) {
    const auto& v = static_cast<const LayoutBuilder&>(view());
    // A missing builder builds an empty view, which removes any child.
    AnyView built = v.builder() ? v.builder()(context(), constraints) : AnyView();
    child_ = updateChild(std::move(child_), built);
    // The child's render box may be new or gone after the build, so the box's children are reset.
    syncRenderChildren();
  }

 protected:
  // Creates and attaches the box but builds no child; that waits for the first layout.
  void firstBuild() override {
    box_ = renderView().createRenderBox(context());
    box_->attach(&binding(), this);
    static_cast<RenderLayoutBuilder&>(*box_).element_ = this;
  }
  // Updates and rebuilds only mark the box; the builder runs during the next layout with real
  // constraints.
  void didUpdate(const AnyView&) override { requestBuild(); }
  void performRebuild() override { requestBuild(); }
  void unmountChildren() override {
    if (child_) child_->unmount();
  }
  void childRenderBoxChanged() override { syncRenderChildren(); }

 private:
  void requestBuild() {
    auto& box = static_cast<RenderLayoutBuilder&>(*box_);
    box.needsBuild_ = true;
    box.markNeedsLayout();
  }
  void syncRenderChildren() {
    std::vector<RenderBox*> boxes;
    if (child_ && child_->renderBox()) boxes.push_back(child_->renderBox());
    box_->setChildren(std::move(boxes));
  }

  std::unique_ptr<Element> child_;
};

void RenderLayoutBuilder::performLayout() {
  // Builds when asked to, or when constraints differ from the last build (width 300 then 320
  // builds again).
  if (needsBuild_ || builtFor_ != constraints()) {
    needsBuild_ = false;
    builtFor_ = constraints();
    element_->buildFor(constraints());
  }
  // The base layout then lays out the fresh child with the same constraints and takes its size.
  RenderBox::performLayout();
}

}  // namespace

LayoutBuilder::LayoutBuilder(LayoutBuilderProps props)
    : RenderObjectView(std::move(props.key)), builder_(std::move(props.builder)) {}

std::unique_ptr<RenderBox> LayoutBuilder::createRenderBox(BuildContext&) const {
  return std::make_unique<RenderLayoutBuilder>();
}

std::unique_ptr<Element> LayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement>();
}

}  // namespace tovela::ui
