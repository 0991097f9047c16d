// ESLint's settings for the page's script: the parts in js/ (browser code,
// ES modules, which esbuild bundles into the page) and their unit tests in
// tests/page (Node.js). Its file patterns are relative
// to the repository's root: run ESLint from there with -c (as
// scripts/lint.sh does).
import js from '@eslint/js';
import globals from 'globals';

const rules = {
  // Function declarations are defined whole before any code of their scope
  // runs, so a call of one declared further down is safe; and a request
  // that plans the next one (the live view, Follow) is two functions that
  // call each other. Everything else (const, let, var, classes) must be
  // defined above its first use, even inside a function.
  'no-use-before-define': ['error', { functions: false, classes: true, variables: true }],
  'no-shadow': 'error',
  eqeqeq: 'error',
  // A storage access that the browser refuses is meant to be ignored
  // (helpers.js): the empty catch is the point.
  'no-empty': ['error', { allowEmptyCatch: true }],
  // One dialect: block-scoped names, one to a declaration, const where a
  // name is never assigned again, arrows for callbacks that do not need
  // their own `this` (an expression body where it returns one), methods in
  // object literals written as methods.
  'no-var': 'error',
  'one-var': ['error', 'never'],
  'prefer-const': 'error',
  'prefer-arrow-callback': 'error',
  'arrow-body-style': ['error', 'as-needed'],
  'object-shorthand': ['error', 'always'],
};

export default [
  {
    ignores: ['**/node_modules/**'],
  },
  {
    ...js.configs.recommended,
    files: ['src/page/**/*.js', 'tests/page/**/*.mjs'],
  },
  {
    files: ['src/page/js/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      // LOG_WORKER_SCRIPT: the worker's script, which the build hands in.
      globals: { ...globals.browser, LOG_WORKER_SCRIPT: 'readonly' },
    },
    rules,
  },
  {
    // The two small scripts the page's head carries as they are, before the
    // style sheet (theme_early.js) and beside it (theme_bridge.js): classic
    // scripts, each its own function scope.
    files: ['src/page/theme_*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser },
    },
    rules,
  },
  {
    files: ['tests/page/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.node },
    },
    rules,
  },
  {
    // The browser and runtime tests and the page's benchmark: Node.js
    // programs that drive a browser, whose callbacks run in the page. They
    // are held to the dialect only.
    files: ['tests/browser/**/*.mjs', 'tests/runtime/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.node },
    },
    rules: { 'no-var': 'error', 'one-var': ['error', 'never'], 'prefer-const': 'error' },
  },
];
