// The run's lease as the bindings reach it: the current binding, the lease check and the
// abort of the run's open operation.
#include "scripting/Lease.h"

#include <pybind11/pybind11.h>

namespace scripting {

std::shared_ptr<LeaseBinding>& CurrentBinding() {
    static std::shared_ptr<LeaseBinding> binding;
    return binding;
}

std::shared_ptr<Lease> CheckLease(const std::shared_ptr<LeaseBinding>& binding) {
    std::shared_ptr<Lease> lease = binding ? binding->lease.lock() : nullptr;
    if (!lease) {
        PyErr_SetString(PyExc_ReferenceError, "The script's document lease has expired");
        throw pybind11::error_already_set();
    }
    if (lease->owner_thread != std::this_thread::get_id()) throw ModelError("Model access requires the application thread");
    return lease;
}

void AbortLeaseOperation(Lease& lease) {
    if (lease.operation) {
        lease.operation->Abort();
        lease.operation.reset();
    }
    lease.operation_failed = true;
}

}  // namespace scripting
