// Overloaded: a visitor made of lambdas, for std::visit over the toolkit's variants.
#pragma once

namespace tovela {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace tovela
