# The game is written by the data writer; the condition is packed by the
# debugger's expression front end.
target_link_libraries(bench_debug_watch PRIVATE runner_engine datawriter watchexpr)
runner_paths(bench_debug_watch PRIVATE
                           RUNNER_DEMO_MOVER_STEP=${PROJECT_SOURCE_DIR}/data/demo/bytecode/obj_vm_mover_step.vxasm)
