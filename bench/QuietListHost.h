#pragma once

#include "model/ListHost.h"

// The window's side of the list operations, doing nothing: the list
// benchmarks time the model alone.
class QuietListHost : public IListHost {
public:
    bool IsBusy() const override { return false; }
    void RedrawList() override {}
    void ListChanged() override {}
    void SetFilterText(std::string_view) override {}
    void PostTestAll() override {}
    void SetActiveProxy(CProxyRecord*) override {}
};
